/*
 * Turns the "calculate" command line into CalculateOptions, which only ask for the plan of an
 * install, uninstall or upgrade. addOptions registers the command word, subcommand and package
 * list with the upgrade and with-empty options. process reads the parsed line, maps the subcommand
 * together with the upgrade option to one of four kinds, and checks that package names are present
 * exactly where that kind needs them.
 */
#include "options/calculate_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("calculate");
const QString commandDescription =
    QStringLiteral("Calculate and print possible scenario for package manipulation commands.");

} // namespace

QVector<QString> CalculateOptionsParser::commands() const
{
    return {command};
}

void CalculateOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(
        parser,
        {{command, commandDescription, {}},
         {QStringLiteral("subcmd"), QStringLiteral("Either 'install', or 'uninstall', or 'upgrade'."), {}},
         {QStringLiteral("packages"), QStringLiteral("Package names for which to calculate."),
          QStringLiteral("packages...")}},
        {&upgradeOption, &withEmptyOption});
}

std::expected<CommandOptions, ParseError> CalculateOptionsParser::process(const QCommandLineParser& parser) const
{
    QStringList arguments = argumentsAfterCommand(parser);
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No '") + command + QStringLiteral("' subcommand given.")});

    CalculateOptions options;
    // Read before the subcommand is checked, so it is set the same way for every kind.
    options.withEmpty = parser.isSet(withEmptyOption);

    const QString subcommand = arguments.takeFirst();
    // The upgrade option counts only with install: "install --upgrade foo" gives InstallUpgrade.
    // With uninstall or upgrade it has no effect.
    if (subcommand == QLatin1String("install"))
        options.subcommand = parser.isSet(upgradeOption) ? CalculateOptions::Subcommand::InstallUpgrade
                                                         : CalculateOptions::Subcommand::Install;
    else if (subcommand == QLatin1String("uninstall"))
        options.subcommand = CalculateOptions::Subcommand::Uninstall;
    else if (subcommand == QLatin1String("upgrade"))
        options.subcommand = CalculateOptions::Subcommand::Upgrade;
    else
        return std::unexpected(unsupportedSubcommandError(command, subcommand));

    // An upgrade takes no names and returns at once, so "upgrade foo" is a usage error. Install
    // and uninstall need at least one name.
    if (options.subcommand == CalculateOptions::Subcommand::Upgrade) {
        if (!arguments.isEmpty())
            return std::unexpected(UsageError{QStringLiteral("This command does not expect package names.")});
        return options;
    }
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No packages given.")});
    options.packages = toPackageNames(arguments);
    return options;
}

QString CalculateOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

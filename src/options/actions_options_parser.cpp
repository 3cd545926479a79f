/*
 * Turns the "run-actions" command line into ActionsOptions. addOptions registers the command word,
 * a subcommand argument, a package list and the run-only, skip and all-packages options. process
 * then reads the parsed line: the first argument after the command picks install or uninstall, the
 * rest become package names, and each refusal comes back as a ParseError.
 */
#include "options/actions_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("run-actions");
const QString commandDescription = QStringLiteral("Run install or uninstall actions for installed packages.");

} // namespace

QVector<QString> ActionsOptionsParser::commands() const
{
    return {command};
}

void ActionsOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(
        parser,
        {{command, commandDescription, {}},
         {QStringLiteral("subcmd"), QStringLiteral("Either 'install', or 'uninstall'."), {}},
         {QStringLiteral("packages"), QStringLiteral("Names of the installed packages for which to run actions."),
          QStringLiteral("packages...")}},
        {&runOnlyActionsOption, &skipActionsOption, &allPackagesOption});
}

std::expected<CommandOptions, ParseError> ActionsOptionsParser::process(const QCommandLineParser& parser) const
{
    QStringList arguments = argumentsAfterCommand(parser);
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No subcommand given.")});

    ActionsOptions options;
    // takeFirst removes the subcommand, so arguments keeps only package names: "install foo bar"
    // gives Install with foo and bar. The match is case-sensitive, so "Install" is refused as
    // unsupported.
    const QString subcommand = arguments.takeFirst();
    if (subcommand == QLatin1String("install"))
        options.subcommand = ActionsOptions::Subcommand::Install;
    else if (subcommand == QLatin1String("uninstall"))
        options.subcommand = ActionsOptions::Subcommand::Uninstall;
    else
        return std::unexpected(unsupportedSubcommandError(command, subcommand));

    options.runOnlyActions = actionList(parser, runOnlyActionsOption);
    options.skipActions = actionList(parser, skipActionsOption);
    options.allPackages = parser.isSet(allPackagesOption);
    // Names may be left out only when the all-packages option is set. "uninstall" alone with that
    // option passes and gives an empty package list. Names given next to it are still kept.
    if (arguments.isEmpty() && !options.allPackages)
        return std::unexpected(UsageError{QStringLiteral("No package names given.")});
    options.packages = toPackageNames(arguments);
    return options;
}

QString ActionsOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

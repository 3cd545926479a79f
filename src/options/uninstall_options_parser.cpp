/*
 * Handles "uninstall": one or more package names after the command word, the cleanup-install-dir
 * flag, and the shared action and file-step options become an UninstallOptions record.
 */
#include "options/uninstall_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("uninstall");
const QString commandDescription = QStringLiteral("Uninstall packages.");

} // namespace

QVector<QString> UninstallOptionsParser::commands() const
{
    return {command};
}

void UninstallOptionsParser::addOptions(QCommandLineParser& parser)
{
    // Every option that process reads must be declared here; an option left out would fail the
    // strict pass as unknown.
    addCommandArguments(
        parser,
        {{command, commandDescription, {}},
         {QStringLiteral("packages"), QStringLiteral("Names of packages to uninstall."),
          QStringLiteral("packages...")}},
        {&skipAllActionsOption, &runOnlyActionsOption, &skipActionsOption, &restartUiOption,
         &cleanupInstallDirOption, &lockedFilesActionOption});
}

std::expected<CommandOptions, ParseError> UninstallOptionsParser::process(const QCommandLineParser& parser) const
{
    const QStringList arguments = argumentsAfterCommand(parser);
    // A bare "uninstall" is refused before any option is read.
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No packages to uninstall given.")});

    UninstallOptions options;
    options.cleanupInstallDir = parser.isSet(cleanupInstallDirOption);
    // Installed packages are known by name only, so nothing here is a URL.
    options.packageNames = toPackageNames(arguments);

    // The shared options are read last, so a missing package list is reported before a bad
    // restart-ui or locked-files-action value.
    const std::expected<void, ParseError> stepOptions = readPackageStepOptions(parser, options);
    if (!stepOptions)
        return std::unexpected(stepOptions.error());
    return options;
}

QString UninstallOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

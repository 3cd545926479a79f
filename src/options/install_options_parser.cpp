/*
 * Parses the "install" command. addOptions registers the command word, a "packages..." positional
 * and the options install accepts. After the root parser has parsed the line with them, process
 * takes the words after the command and splits them into package names and URLs. It then fills an
 * InstallOptions record and lets readPackageStepOptions complete it. commands and description
 * report the single command word and its text.
 */
#include "options/install_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("install");
const QString commandDescription = QStringLiteral("Install packages from repository or file.");

} // namespace

QVector<QString> InstallOptionsParser::commands() const
{
    return {command};
}

void InstallOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(
        parser,
        {{command, commandDescription, QStringLiteral("install [install_options]")},
         {QStringLiteral("packages"), QStringLiteral("Names or URLs of packages to install."),
          QStringLiteral("packages...")}},
        {&skipAllActionsOption, &runOnlyActionsOption, &skipActionsOption, &noSignatureCheckOption,
         &upgradeOption, &lockedFilesActionOption, &restartUiOption});
}

std::expected<CommandOptions, ParseError> InstallOptionsParser::process(const QCommandLineParser& parser) const
{
    const QStringList arguments = argumentsAfterCommand(parser);
    // An install given only options, with no package names or URLs, is a usage error before any
    // argument is classified.
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No packages to install given.")});

    // The first argument that classifyPackageArguments refuses ends the parse with its error, and
    // no partial record is returned.
    const std::expected<PackageArguments, ParseError> packages = classifyPackageArguments(arguments);
    if (!packages)
        return std::unexpected(packages.error());

    InstallOptions options;
    options.packageNames = packages->names;
    options.packageUrls = packages->urls;
    options.packageUrlTexts = packages->urlTexts;
    options.noSignatureCheck = parser.isSet(noSignatureCheckOption);
    options.upgrade = parser.isSet(upgradeOption);

    // Runs after the switches are set and writes into the same record; if it fails, the whole
    // record is dropped.
    const std::expected<void, ParseError> stepOptions = readPackageStepOptions(parser, options);
    if (!stepOptions)
        return std::unexpected(stepOptions.error());
    return options;
}

// The command word is ignored, since this parser serves only "install".
QString InstallOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

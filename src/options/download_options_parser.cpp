/*
 * Turns the "download" command line into DownloadOptions. addOptions registers one list argument.
 * process requires at least one entry and leaves it to classifyPackageArguments to sort the
 * entries into URLs and package names.
 */
#include "options/download_options_parser.h"

#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("download");
const QString commandDescription = QStringLiteral("Download a package by name or URL into current directory.");

} // namespace

QVector<QString> DownloadOptionsParser::commands() const
{
    return {command};
}

void DownloadOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(
        parser,
        {{command, commandDescription, {}},
         {QStringLiteral("packages"), QStringLiteral("Names or URLs of packages to download."),
          QStringLiteral("packages...")}},
        {});
}

std::expected<CommandOptions, ParseError> DownloadOptionsParser::process(const QCommandLineParser& parser) const
{
    const QStringList arguments = argumentsAfterCommand(parser);
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No packages to download specified.")});

    // Mixed input such as a name followed by a URL is split here. A failure from the
    // classification is handed back unchanged, so its message reaches the user as is.
    const std::expected<PackageArguments, ParseError> packages = classifyPackageArguments(arguments);
    if (!packages)
        return std::unexpected(packages.error());
    return DownloadOptions{packages->urls, packages->names};
}

QString DownloadOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

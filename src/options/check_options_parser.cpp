/*
 * Registers the bare "check" command and turns it into empty CheckOptions. The command has no
 * subcommand, arguments or options of its own.
 */
#include "options/check_options_parser.h"

#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("check");
const QString commandDescription =
    QStringLiteral("Check validity of files, services, drivers and registry values and determine if repair is required.");

} // namespace

QVector<QString> CheckOptionsParser::commands() const
{
    return {command};
}

void CheckOptionsParser::addOptions(QCommandLineParser& parser)
{
    // Only the command word is registered, with no options, so the parsed line holds nothing for
    // process to read.
    addCommandArguments(parser, {{command, commandDescription, {}}}, {});
}

// Arguments after the command word are ignored.
std::expected<CommandOptions, ParseError> CheckOptionsParser::process(const QCommandLineParser&) const
{
    return CheckOptions{};
}

QString CheckOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

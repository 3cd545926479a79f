/*
 * Turns the "history" command line into HistoryOptions, carrying only whether the last option was
 * given.
 */
#include "options/history_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("history");
const QString commandDescription = QStringLiteral("Prints out install/uninstall/upgrade operations history.");

} // namespace

QVector<QString> HistoryOptionsParser::commands() const
{
    return {command};
}

void HistoryOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(parser, {{command, commandDescription, {}}}, {&lastOption});
}

std::expected<CommandOptions, ParseError> HistoryOptionsParser::process(const QCommandLineParser& parser) const
{
    // Unlike check, this command refuses stray words after it, passing on the error from
    // noArgumentsAfterCommand, so "history foo" fails.
    const std::expected<void, ParseError> noArguments = noArgumentsAfterCommand(parser);
    if (!noArguments)
        return std::unexpected(noArguments.error());
    return HistoryOptions{parser.isSet(lastOption)};
}

QString HistoryOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

/*
 * Handles "update": it has no arguments or options of its own, and process always yields an empty
 * UpdateOptions record.
 */
#include "options/update_options_parser.h"

#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("update");
const QString commandDescription =
    QStringLiteral("Download up-do-date information about available packages.");

} // namespace

QVector<QString> UpdateOptionsParser::commands() const
{
    return {command};
}

void UpdateOptionsParser::addOptions(QCommandLineParser& parser)
{
    // Only the command word is declared and no option is added, so any command option fails the
    // strict pass.
    addCommandArguments(parser, {{command, commandDescription, {}}}, {});
}

// Arguments after the command word are ignored.
std::expected<CommandOptions, ParseError> UpdateOptionsParser::process(const QCommandLineParser&) const
{
    return UpdateOptions{};
}

QString UpdateOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

/*
 * Registers the bare "continue-postponed" command and turns it into empty
 * ContinuePostponedOptions. Which operation to resume is not read from the command line.
 */
#include "options/continue_postponed_options_parser.h"

#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("continue-postponed");
const QString commandDescription =
    QStringLiteral("Continue previous operation which was postponed.");

} // namespace

QVector<QString> ContinuePostponedOptionsParser::commands() const
{
    return {command};
}

void ContinuePostponedOptionsParser::addOptions(QCommandLineParser& parser)
{
    // Only the command word is registered, with no options, so process has nothing further to
    // collect.
    addCommandArguments(parser, {{command, commandDescription, {}}}, {});
}

// Arguments after the command word are ignored.
std::expected<CommandOptions, ParseError> ContinuePostponedOptionsParser::process(const QCommandLineParser&) const
{
    return ContinuePostponedOptions{};
}

QString ContinuePostponedOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

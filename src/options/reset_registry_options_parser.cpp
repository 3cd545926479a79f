/*
 * Parses "reset-registry". It adds only the command word and the arch option. process wraps the
 * architecture helper's result in a ResetRegistryOptions and passes any error on unchanged.
 */
#include "options/reset_registry_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("reset-registry");
const QString commandDescription = QStringLiteral("Create or reset installation registry database.");

} // namespace

QVector<QString> ResetRegistryOptionsParser::commands() const
{
    return {command};
}

void ResetRegistryOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(parser, {{command, commandDescription, {}}}, {&archOption});
}

std::expected<CommandOptions, ParseError> ResetRegistryOptionsParser::process(const QCommandLineParser& parser) const
{
    // An empty result stands for the program's own architecture.
    const std::expected<QString, ParseError> arch = architecture(parser);
    if (!arch)
        return std::unexpected(arch.error());
    return ResetRegistryOptions{*arch};
}

// The command word is ignored, as only "reset-registry" maps here.
QString ResetRegistryOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

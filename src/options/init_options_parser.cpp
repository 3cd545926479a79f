#include "options/init_options_parser.h"

#include "io/standard_streams.h"
#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"
#include "util/environment_switches.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("init");
const QString commandDescription = QStringLiteral("Initialise the installation directory.");

} // namespace

QVector<QString> InitOptionsParser::commands() const
{
    return {command};
}

void InitOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(parser, {{command, commandDescription, {}}}, {&archOption});
}

std::expected<CommandOptions, ParseError> InitOptionsParser::process(const QCommandLineParser& parser) const
{
    const std::expected<QString, ParseError> arch = architecture(parser);
    if (!arch)
        return std::unexpected(arch.error());

    // Initialising whatever directory the program happens to start in is
    // rarely what the user meant, so the directory must be named (an empty
    // name would be the current one too) unless the environment explicitly
    // allows the current one.
    if (parser.value(installDirOption).isEmpty()) {
        if (!env::reuseEmptyInstallDir())
            return std::unexpected(UsageError{QStringLiteral("Installation directory option must be set.")});
        io::printErrorLine(QStringLiteral("Using current working directory as installation directory"));
    }
    return InitOptions{*arch};
}

QString InitOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

/*
 * Handles "self-upgrade": it accepts only the command word and the no-signature-check option, and
 * turns them into a SelfUpgradeOptions record holding that flag.
 */
#include "options/self_upgrade_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("self-upgrade");
const QString commandDescription = QStringLiteral("Upgrade Varo Package Manager.");

} // namespace

QVector<QString> SelfUpgradeOptionsParser::commands() const
{
    return {command};
}

void SelfUpgradeOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(parser, {{command, commandDescription, {}}}, {&noSignatureCheckOption});
}

std::expected<CommandOptions, ParseError> SelfUpgradeOptionsParser::process(const QCommandLineParser& parser) const
{
    // Any word after "self-upgrade" is refused with the shared usage error before the flag is
    // read.
    const std::expected<void, ParseError> noArguments = noArgumentsAfterCommand(parser);
    if (!noArguments)
        return std::unexpected(noArguments.error());
    return SelfUpgradeOptions{parser.isSet(noSignatureCheckOption)};
}

QString SelfUpgradeOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

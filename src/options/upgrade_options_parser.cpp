/*
 * Handles "upgrade": it takes no package arguments, only the signature-check flag and the shared
 * action and file-step options, and fills an UpgradeOptions record from them.
 */
#include "options/upgrade_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"
#include "util/url_credentials.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("upgrade");
const QString commandDescription = QStringLiteral("Upgrade installation to up-to-date packages.");

} // namespace

QVector<QString> UpgradeOptionsParser::commands() const
{
    return {command};
}

void UpgradeOptionsParser::addOptions(QCommandLineParser& parser)
{
    // No positional argument is declared, not even the command word.
    addCommandArguments(parser, {},
                        {&skipAllActionsOption, &runOnlyActionsOption, &skipActionsOption,
                         &noSignatureCheckOption, &restartUiOption, &lockedFilesActionOption});
}

std::expected<CommandOptions, ParseError> UpgradeOptionsParser::process(const QCommandLineParser& parser) const
{
    // The command word stays at index 0, so two or more entries mean extra words. The message
    // lists every entry including the command word, for example "Unexpected arguments: upgrade
    // foo."
    const QStringList arguments = parser.positionalArguments();
    // An argument may be a URL with its login.
    if (arguments.size() >= 2)
        return std::unexpected(UsageError{QStringLiteral("Unexpected arguments: ")
                                          + util::withoutUrlLogins(arguments).join(QLatin1Char(' '))
                                          + QStringLiteral(".")});

    UpgradeOptions options;
    options.noSignatureCheck = parser.isSet(noSignatureCheckOption);

    // Extra arguments are checked first, so they are reported even when an option value is also
    // bad.
    const std::expected<void, ParseError> stepOptions = readPackageStepOptions(parser, options);
    if (!stepOptions)
        return std::unexpected(stepOptions.error());
    return options;
}

QString UpgradeOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

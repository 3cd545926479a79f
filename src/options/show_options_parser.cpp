/*
 * Handles "show": exactly one package argument, passed through packageArgumentText, plus the files
 * flag, becomes a ShowOptions record.
 */
#include "options/show_options_parser.h"

#include "options/option_definitions.h"
#include "options/package_argument.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("show");
const QString commandDescription = QStringLiteral("Output package information.");

} // namespace

QVector<QString> ShowOptionsParser::commands() const
{
    return {command};
}

void ShowOptionsParser::addOptions(QCommandLineParser& parser)
{
    addCommandArguments(
        parser,
        {{command, commandDescription, {}}, {QStringLiteral("package"), QStringLiteral("Package name."), {}}},
        {&filesOption});
}

std::expected<CommandOptions, ParseError> ShowOptionsParser::process(const QCommandLineParser& parser) const
{
    // The command word is dropped first, so a bare "show" gives an empty list and the no-package
    // error.
    const QStringList arguments = argumentsAfterCommand(parser);
    if (arguments.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("No package name given.")});
    // Two or more package words are refused outright. For example, "show a b" fails here, before
    // the files option is read.
    if (arguments.size() > 1)
        return std::unexpected(
            UsageError{QStringLiteral("Specifying more than one package name is not yet supported.")});
    return ShowOptions{packageArgumentText(arguments.constFirst()), parser.isSet(filesOption)};
}

QString ShowOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options

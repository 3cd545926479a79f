/*
 * Handles two settings commands, set-config and get-config, in one sub-parser: addOptions and
 * process both branch on the command word that the lenient pass left first among the positional
 * arguments. set-config turns a name plus values, or the unset option, into a ModifyOption request
 * with global or registry scope. get-config yields either a print-all or a print-one request. Any
 * other word counts as a dispatch error and ends the process.
 */
#include "options/settings_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"
#include "util/url_credentials.h"

namespace zentor::options {
namespace {

const QString setCommand = QStringLiteral("set-config");
const QString getCommand = QStringLiteral("get-config");
const QString setDescription = QStringLiteral("Modify a configuration option value.");
const QString getDescription =
    QStringLiteral("Print a zentor configuration option value. Lists all, if no option name provided.");

// Checks run in a fixed order: missing name, then missing values, then values given together with
// unset, then an empty value. For example, "set-config foo" fails as a missing value, while
// "set-config foo" with the unset option succeeds with no values.
std::expected<CommandOptions, ParseError> processSet(const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    const QString name = arguments.value(1);
    const QStringList values = arguments.mid(2);
    const bool unset = parser.isSet(unsetOption);

    if (name.isEmpty())
        return std::unexpected(IncorrectKeyValueError{QStringLiteral("name"), name});
    // A URL typed in the name's place is shown without its login.
    if (values.isEmpty() && !unset)
        return std::unexpected(MissingValueError{util::urlTextWithoutLogin(name)});
    if (!values.isEmpty() && unset)
        return std::unexpected(UsageError{QStringLiteral("Don't pass any values when deleting a value.")});
    // An empty argument such as "" is refused even when other values are present.
    if (values.contains(QString()))
        return std::unexpected(UsageError{setCommand + QStringLiteral(" can't contain empty values")});

    SettingsOptions::ModifyOption request;
    // Without the global option, the change applies to the registry scope.
    request.scope = parser.isSet(globalOption) ? SettingsOptions::Scope::Global : SettingsOptions::Scope::Registry;
    request.name = name;
    request.values = values;
    request.unset = unset;
    return SettingsOptions{request};
}

std::expected<CommandOptions, ParseError> processGet(const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    // A bare "get-config" prints every option; any words after the name are ignored.
    if (arguments.size() < 2)
        return SettingsOptions{SettingsOptions::PrintAllOptions{}};
    const QString name = arguments.at(1);
    if (name.isEmpty())
        return std::unexpected(IncorrectKeyValueError{QStringLiteral("name"), name});
    return SettingsOptions{SettingsOptions::PrintOption{name}};
}

} // namespace

QVector<QString> SettingsOptionsParser::commands() const
{
    return {setCommand, getCommand};
}

void SettingsOptionsParser::addOptions(QCommandLineParser& parser)
{
    const QString command = parser.positionalArguments().value(0);
    if (command == setCommand) {
        addCommandArguments(
            parser,
            {{setCommand, setDescription, {}},
             {QStringLiteral("name"), QStringLiteral("Name of the configuration option to modify."), {}},
             {QStringLiteral("value"), QStringLiteral("New value to apply."), {}}},
            {&globalOption, &unsetOption});
    } else if (command == getCommand) {
        addCommandArguments(
            parser,
            {{getCommand, getDescription, {}},
             {QStringLiteral("name"), QStringLiteral("Name of the configuration option, value of which to print."),
              QStringLiteral("[name]")}},
            {});
    } else {
        qFatal("Invalid state: shouldn't process %s here.", qPrintable(command));
    }
}

std::expected<CommandOptions, ParseError> SettingsOptionsParser::process(const QCommandLineParser& parser) const
{
    const QString command = parser.positionalArguments().value(0);
    if (command == setCommand)
        return processSet(parser);
    if (command == getCommand)
        return processGet(parser);
    // This line is reached only when the word is not one that commands() lists; qFatal ends the
    // process here.
    qFatal("Invalid state.");
}

QString SettingsOptionsParser::description(const QString& command) const
{
    // Any word other than set-config gets the get-config description.
    return command == setCommand ? setDescription : getDescription;
}

} // namespace zentor::options

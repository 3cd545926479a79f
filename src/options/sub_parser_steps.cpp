/*
 * Holds the steps that the command sub-parsers share: declaring a command's usage, dropping the
 * command word, turning arguments into package names or URLs, and reading option values that need
 * checks. Each reader reports failure as a ParseError. Text that may hold a URL login passes
 * through urlTextWithoutLogin before it reaches an error message.
 */
#include "options/sub_parser_steps.h"

#include "options/option_definitions.h"
#include "options/package_argument.h"
#include "util/url_credentials.h"

#include <QProcess>

namespace zentor::options {

void addCommandArguments(QCommandLineParser& parser,
                         std::initializer_list<PositionalArgument> arguments,
                         std::initializer_list<const QCommandLineOption*> options)
{
    // Clearing first drops the positional arguments declared for the lenient pass, so usage shows
    // only this command's arguments; options are added to those already in the parser.
    parser.clearPositionalArguments();
    for (const PositionalArgument& argument : arguments)
        parser.addPositionalArgument(argument.name, argument.description, argument.syntax);
    for (const QCommandLineOption* option : options)
        parser.addOption(*option);
}

QStringList argumentsAfterCommand(const QCommandLineParser& parser)
{
    // With no positional arguments at all, mid(1) gives an empty list.
    return parser.positionalArguments().mid(1);
}

std::expected<void, ParseError> noArgumentsAfterCommand(const QCommandLineParser& parser)
{
    // A size of two or more means something follows the command word at index 0.
    if (parser.positionalArguments().size() >= 2)
        return std::unexpected(UsageError{QStringLiteral("Unexpected arguments found.")});
    return {};
}

UsageError unsupportedSubcommandError(const QString& command, const QString& subcommand)
{
    // A URL given in its place is shown without its login.
    return UsageError{QStringLiteral("Unsupported '") + command + QStringLiteral("' subcommand: '")
                      + util::urlTextWithoutLogin(subcommand) + QStringLiteral("'.")};
}

QVector<PackageName> toPackageNames(const QStringList& arguments)
{
    QVector<PackageName> names;
    names.reserve(arguments.size());
    for (const QString& argument : arguments)
        names.append(PackageName(packageArgumentText(argument)));
    return names;
}

QStringList actionList(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    // For example, "a,,b," yields a and b, while " a" keeps its space; an absent option gives an
    // empty value and therefore an empty list.
    return parser.value(option).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

std::expected<FileStepOptions, ParseError> fileStepOptions(const QCommandLineParser& parser)
{
    FileStepOptions options;
    if (parser.isSet(restartUiOption)) {
        const QString value = parser.value(restartUiOption);
        // splitCommand honours quotes, so app "a b" becomes app and a b. A value of only spaces
        // splits to nothing and is refused below.
        options.restartUiCommand = QProcess::splitCommand(value);
        if (options.restartUiCommand.isEmpty())
            return std::unexpected(IncorrectKeyValueError{restartUiOption.names().constFirst(), value});
    }
    if (parser.isSet(lockedFilesActionOption)) {
        const QString word = parser.value(lockedFilesActionOption);
        // An unknown word is echoed in the error with any URL login hidden.
        const std::optional<LockedFilesAction> action = parseLockedFilesAction(word);
        if (!action)
            return std::unexpected(UsageError{unexpectedLockedFilesActionMessage(util::urlTextWithoutLogin(word))});
        options.lockedFilesAction = *action;
    }
    return options;
}

std::expected<PackageArguments, ParseError> classifyPackageArguments(const QStringList& arguments)
{
    PackageArguments packages;
    for (const QString& argument : arguments) {
        const std::expected<PackageArgument, QString> parsed = parsePackageArgument(argument);
        if (!parsed)
            return std::unexpected(UsageError{parsed.error()});
        // The parsed variant holds either a PackageName or a QUrl. A URL also stores its display
        // text, which keeps urls and urlTexts aligned by index.
        if (const auto* name = std::get_if<PackageName>(&*parsed))
            packages.names.append(*name);
        else {
            packages.urls.append(std::get<QUrl>(*parsed));
            packages.urlTexts.append(packageArgumentText(argument));
        }
    }
    return packages;
}

std::expected<QString, ParseError> architecture(const QCommandLineParser& parser)
{
    // An absent option yields an empty string, which means no architecture; an explicitly empty
    // value or "any" is refused instead.
    if (!parser.isSet(archOption))
        return QString();
    const QString value = parser.value(archOption);
    if (value.isEmpty())
        return std::unexpected(UsageError{QStringLiteral("Architecture string cannot be empty.")});
    if (value == QLatin1String("any"))
        return std::unexpected(UsageError{QStringLiteral("Architecture string cannot be 'any'.")});
    return value;
}

} // namespace zentor::options

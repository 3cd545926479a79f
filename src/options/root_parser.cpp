#include "options/root_parser.h"

#include "io/standard_streams.h"
#include "options/actions_options_parser.h"
#include "options/calculate_options_parser.h"
#include "options/check_options_parser.h"
#include "options/continue_postponed_options_parser.h"
#include "options/download_options_parser.h"
#include "options/history_options_parser.h"
#include "options/init_options_parser.h"
#include "options/install_options_parser.h"
#include "options/option_definitions.h"
#include "options/reset_registry_options_parser.h"
#include "options/search_options_parser.h"
#include "options/self_upgrade_options_parser.h"
#include "options/settings_options_parser.h"
#include "options/show_options_parser.h"
#include "options/uninstall_options_parser.h"
#include "options/update_options_parser.h"
#include "options/upgrade_options_parser.h"
#include "platform/path_on_disk.h"
#include "settings/repository_url_values.h"
#include "settings/setting_keys.h"
#include "types/installation_places.h"
#include "types/shown_characters.h"
#include "util/repository_url_check.h"
#include "util/url_credentials.h"
#include "winsim/known_folder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <optional>
#include <vector>

namespace zentor::options {
namespace {

// Runs empty their temporary folder's download and uninstalled folders,
// among others: it may be the installation directory's own reserved folder
// (or lie below it) or lie elsewhere, but never be the installation
// directory, lie above it, or lie among the packages' files, in the
// installation or in the device-metadata store that it shares with the
// machine's other installations (whether that is there yet or not). Judged
// on disk, where links decide where a path leads; the refusal names the
// folders as they lie there.
std::optional<QString> overlapWithInstallation(const QString& tempDir, const QString& installDir)
{
    const QString temporary = platform::pathOnDisk(tempDir);
    const QString installation = platform::pathOnDisk(installDir);
    const QString reserved = QDir(installation).filePath(types::temporaryFolderName());
    // A URL typed in a folder's place is shown without its login.
    const auto shown = [](const QString& folder) { return util::urlTextWithoutLogin(folder); };
    if (temporary == installation)
        return QStringLiteral("The temporary directory \"%1\" is the installation directory.").arg(shown(temporary));
    if (platform::isSameOrBelow(installation, temporary))
        return QStringLiteral("The temporary directory \"%1\" holds the installation directory \"%2\".")
            .arg(shown(temporary), shown(installation));
    if (platform::isSameOrBelow(temporary, installation) && !platform::isSameOrBelow(temporary, reserved))
        return QStringLiteral("The temporary directory \"%1\" lies in the installation directory \"%2\", "
                              "where only \"%3\" may hold it.")
            .arg(shown(temporary), shown(installation), shown(reserved));
    if (const std::expected<QString, int> store =
            winsim::knownFolderPath(winsim::KnownFolder::DeviceMetadataStore, winsim::FolderLookUp::AsFound)) {
        const QString devices = platform::pathOnDisk(*store);
        if (temporary == devices)
            return QStringLiteral("The temporary directory \"%1\" is the device-metadata folder, where packages' "
                                  "files are installed.")
                .arg(shown(temporary));
        if (platform::isSameOrBelow(temporary, devices))
            return QStringLiteral("The temporary directory \"%1\" lies in the device-metadata folder \"%2\", "
                                  "where packages' files are installed.")
                .arg(shown(temporary), shown(devices));
    }
    return std::nullopt;
}

std::vector<std::unique_ptr<SubParser>> makeSubParsers()
{
    std::vector<std::unique_ptr<SubParser>> subParsers;
    subParsers.push_back(std::make_unique<ActionsOptionsParser>());
    subParsers.push_back(std::make_unique<InstallOptionsParser>());
    subParsers.push_back(std::make_unique<UninstallOptionsParser>());
    subParsers.push_back(std::make_unique<SettingsOptionsParser>());
    subParsers.push_back(std::make_unique<CalculateOptionsParser>());
    subParsers.push_back(std::make_unique<UpdateOptionsParser>());
    subParsers.push_back(std::make_unique<InitOptionsParser>());
    subParsers.push_back(std::make_unique<ResetRegistryOptionsParser>());
    subParsers.push_back(std::make_unique<DownloadOptionsParser>());
    subParsers.push_back(std::make_unique<SearchOptionsParser>());
    subParsers.push_back(std::make_unique<UpgradeOptionsParser>());
    subParsers.push_back(std::make_unique<CheckOptionsParser>());
    subParsers.push_back(std::make_unique<ShowOptionsParser>());
    subParsers.push_back(std::make_unique<HistoryOptionsParser>());
    subParsers.push_back(std::make_unique<SelfUpgradeOptionsParser>());
    subParsers.push_back(std::make_unique<ContinuePostponedOptionsParser>());
    return subParsers;
}

QMap<QString, SubParser*> subParsersByCommand(const std::vector<std::unique_ptr<SubParser>>& subParsers)
{
    QMap<QString, SubParser*> byCommand;
    for (const std::unique_ptr<SubParser>& subParser : subParsers) {
        for (const QString& command : subParser->commands()) {
            if (byCommand.contains(command))
                qFatal("Sub-parsers commands must be unique.");
            byCommand.insert(command, subParser.get());
        }
    }
    return byCommand;
}

std::optional<OutputFormat> outputFormatFromWord(const QString& word)
{
    if (word == QLatin1String("ansi"))
        return OutputFormat::AnsiText;
    if (word == QLatin1String("plain"))
        return OutputFormat::PlainText;
    if (word == QLatin1String("json"))
        return OutputFormat::Json;
    return std::nullopt;
}

std::expected<QMap<QString, QVariant>, ParseError> configOverrides(const QStringList& texts)
{
    QMap<QString, QVariant> overrides;
    for (const QString& text : texts) {
        const int separator = text.indexOf(QLatin1Char('='));
        // A value may be a URL with its login, whatever went wrong with its key.
        const QString shown = util::withoutUrlLogins(QStringList{text}).constFirst();
        if (separator < 0)
            return std::unexpected(
                UsageError{QStringLiteral("Configuration override '") + shown + QStringLiteral("' is malformed.")});
        if (separator == 0)
            return std::unexpected(IncorrectKeyValueError{configOverrideOption.names().constFirst(), shown});
        const QString key = text.left(separator);
        const QString value = text.mid(separator + 1);
        // Read as set-config reads it, and only the URL read goes on: the run
        // fetches from it and logs it.
        if (key == settingKeys::repositoryUrl) {
            const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(value);
            if (!url)
                return std::unexpected(UsageError{util::repositoryUrlRefusal(
                    value, url.error(),
                    QStringLiteral("nothing was done. ")
                        + repositoryUrlValueMend(SettingsStore::Source::Override, QString(), util::repositoryUrlMend()))});
            overrides.insert(key, QVariant(url->toString(QUrl::FullyEncoded)));
            continue;
        }
        overrides.insert(key, QVariant(value));
    }
    return overrides;
}

// QDir keeps ".." right after the root ("/../srv" stays as it is), although
// the root is its own parent; SQLite, for one, cannot work in such a
// directory. Every user of the directories gets the one clean path.
QString absoluteCleanPath(const QString& path)
{
    QString clean = QDir(path).absolutePath();
    const int root = clean.indexOf(QLatin1Char('/')) + 1;
    while (clean.mid(root, 2) == QLatin1String("..")
           && (clean.size() == root + 2 || clean.at(root + 2) == QLatin1Char('/')))
        clean.remove(root, std::min(3, int(clean.size()) - root));
    return clean;
}

// A folder's value that reads as a URL ("http://alice:pw@host/v/"), or
// holds a login that the hiding of logins takes out: made into a folder it
// would carry the login into folder names, and into every log line and
// message that names a folder, where the joined path no longer shows it for
// a URL.
bool readsAsUrl(const QString& folder)
{
    static const QRegularExpression scheme(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*:)"));
    return scheme.match(folder).hasMatch() || util::urlTextWithoutLogin(folder) != folder;
}

// Bytes that are not text in the locale's encoding come out of decoding as
// replacement characters, so such a path would name another file than the
// one given. A value survived when its encoding stands among the given
// arguments, alone or after "--<option>=".
bool survivedDecoding(const QCommandLineOption& option, const QString& value, const QList<QByteArray>& given)
{
    const QByteArray encoded = QFile::encodeName(value);
    return given.contains(encoded)
        || given.contains("--" + QFile::encodeName(option.names().constFirst()) + '=' + encoded);
}

// The first argument after the program's path whose bytes are no text in
// the locale's encoding: decoding makes replacement characters of them, and
// a package name, a URL (a file repository's folder among them) or a value
// would be read as another text than the one given.
std::optional<QString> undecodedArgument(const QStringList& arguments, const QList<QByteArray>& given)
{
    for (qsizetype index = 1; index < given.size() && index < arguments.size(); ++index) {
        if (QFile::encodeName(arguments.at(index)) != given.at(index))
            return arguments.at(index);
    }
    return std::nullopt;
}

// As the application decodes its own arguments (in the locale's encoding),
// but for a byte order mark (U+FEFF) at an argument's start, which Qt's
// decoding drops and which stays here: an argument is taken as it was typed,
// and "\uFEFFhttp://host/" is no URL.
QStringList decodedArguments(const QList<QByteArray>& arguments)
{
    QStringList decoded;
    for (const QByteArray& argument : arguments) {
        const std::unique_ptr<QTextDecoder> decoder(
            QTextCodec::codecForLocale()->makeDecoder(QTextCodec::IgnoreHeader));
        decoded.append(decoder->toUnicode(argument));
    }
    return decoded;
}

std::unique_ptr<QCommandLineParser> rootParserOf(const QMap<QString, SubParser*>& byCommand)
{
    std::unique_ptr<QCommandLineParser> parser = setupRootParser();
    parser->addPositionalArgument(QStringLiteral("command"), commandListDescription(byCommand), QString());
    return parser;
}

// An argument with its login hidden in each part that the parser tells
// apart: its leading dashes stay, and a long option's name and its value
// after the first "=" are judged each on its own, so that the parser takes
// the argument for what it took it for (an option for an option, a value
// given to a switch for one).
QString withoutLogin(const QString& argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return util::urlTextWithoutLogin(argument);
    if (!argument.startsWith(QLatin1String("--")))
        return QLatin1Char('-') + util::urlTextWithoutLogin(argument.mid(1));
    const qsizetype assign = argument.indexOf(QLatin1Char('='));
    if (assign < 0)
        return QLatin1String("--") + util::urlTextWithoutLogin(argument.mid(2));
    return withoutLogin(argument.left(assign)) + QLatin1Char('=') + util::urlTextWithoutLogin(argument.mid(assign + 1));
}

// The parser's text of the fault that it finds in the arguments, which
// repeats what was typed: an unknown option's name (letter by letter after a
// single "-"), or the argument whose value is missing or unexpected. It is
// the text that the parser gives for the arguments with their logins hidden,
// so that no part of a password is in it: hidden, an argument that the
// parser refused is refused again, as it keeps its dashes and gains a "*".
// subParser: the command's, when a command word was found.
QString syntaxErrorText(const QMap<QString, SubParser*>& byCommand, SubParser* subParser,
                        const QStringList& arguments)
{
    QStringList shown;
    for (const QString& argument : arguments)
        shown << withoutLogin(argument);
    const std::unique_ptr<QCommandLineParser> parser = rootParserOf(byCommand);
    parser->parse(shown);
    if (subParser) {
        // The command's options are added once its word is found, as below:
        // some sub-parsers read that word from the parser.
        subParser->addOptions(*parser);
        parser->parse(shown);
    }
    return parser->errorText();
}

// given: the arguments as the bytes they were decoded from, when known.
std::expected<ParsedOptions, ParseError> parseDecoded(const QStringList& arguments,
                                                     const QList<QByteArray>* given)
{
    const std::vector<std::unique_ptr<SubParser>> subParsers = makeSubParsers();
    const QMap<QString, SubParser*> byCommand = subParsersByCommand(subParsers);

    const std::unique_ptr<QCommandLineParser> parser = rootParserOf(byCommand);

    // The first pass only finds the command word: the command's own options
    // are still unknown, so its errors mean nothing yet.
    const bool rootOptionsParsed = parser->parse(arguments);
    const QStringList positional = parser->positionalArguments();
    if (positional.isEmpty()) {
        // Help and version need no command; they end the process. Without a
        // command the root's options are all there are, so a fault among
        // them is final; it is told with logins hidden, as the parser's own
        // report would repeat them.
        if (parser->isSet(QStringLiteral("help")) || parser->isSet(QStringLiteral("version"))) {
            if (!rootOptionsParsed)
                return std::unexpected(SyntaxError{syntaxErrorText(byCommand, nullptr, arguments)});
            parser->process(arguments);
        }
        return std::unexpected(UsageError{QStringLiteral("No command given.")});
    }

    const QString command = positional.constFirst();
    SubParser* const subParser = byCommand.value(command);
    if (!subParser)
        return std::unexpected(UsageError{QStringLiteral("No such command: '")
                                          + types::withUnshownEscaped(util::urlTextWithoutLogin(command))
                                          + QStringLiteral("'.")});
    subParser->addOptions(*parser);

    if (!parser->parse(arguments))
        return std::unexpected(SyntaxError{syntaxErrorText(byCommand, subParser, arguments)});
    // Help and version end the process.
    parser->process(arguments);

    ParsedOptions options;
    const QString formatWord = parser->value(formatOption);
    if (formatWord.isEmpty()) {
        options.format = defaultOutputFormat();
    } else if (const std::optional<OutputFormat> format = outputFormatFromWord(formatWord)) {
        options.format = *format;
    } else {
        return std::unexpected(
            IncorrectKeyValueError{formatOption.names().constFirst(), util::urlTextWithoutLogin(formatWord)});
    }

    std::expected<QMap<QString, QVariant>, ParseError> overrides = configOverrides(parser->values(configOverrideOption));
    if (!overrides)
        return std::unexpected(overrides.error());
    options.configOverrides = std::move(*overrides);

    std::expected<CommandOptions, ParseError> commandOptions = subParser->process(*parser);
    if (!commandOptions)
        return std::unexpected(commandOptions.error());
    options.command = std::move(*commandOptions);

    for (const QCommandLineOption* pathOption : {&installDirOption, &tempDirOption}) {
        const QString value = parser->value(*pathOption);
        if (given && !value.isEmpty() && !survivedDecoding(*pathOption, value, *given))
            return std::unexpected(
                IncorrectKeyValueError{pathOption->names().constFirst(), util::urlTextWithoutLogin(value)});
        if (readsAsUrl(value))
            return std::unexpected(IncorrectKeyValueError{
                pathOption->names().constFirst(), util::refusedUrlText(value),
                QStringLiteral("It is a URL, not a folder: give the path of a folder (a repository's URL and its "
                               "login are set with \"set-config RepositoryUrl <URL>\").")});
    }
    if (const std::optional<QString> undecoded = given ? undecodedArgument(arguments, *given) : std::nullopt)
        return std::unexpected(UsageError{
            QStringLiteral("The argument \"%1\" holds bytes that are no text in the locale's encoding (%2): it "
                           "would be read as another text than the one given.")
                .arg(types::withUnshownEscaped(withoutLogin(*undecoded)),
                     QString::fromLatin1(QTextCodec::codecForLocale()->name()))});
    const QString installDir = parser->value(installDirOption);
    options.installDir = parser->isSet(installDirOption) ? absoluteCleanPath(installDir) : QDir::currentPath();
    // A relative temporary directory would follow the working directory of
    // whoever uses it later; pin it down now, like the installation directory.
    const QString tempDir = parser->value(tempDirOption);
    options.tempDir = tempDir.isEmpty() ? defaultTempDir(QDir(options.installDir)) : absoluteCleanPath(tempDir);
    if (const std::optional<QString> overlap = overlapWithInstallation(options.tempDir, options.installDir))
        return std::unexpected(IncorrectKeyValueError{tempDirOption.names().constFirst(),
                                                      util::urlTextWithoutLogin(options.tempDir), *overlap});
    return options;
}

} // namespace

std::unique_ptr<QCommandLineParser> setupRootParser()
{
    auto parser = std::make_unique<QCommandLineParser>();
    // Command options may follow the command word and its arguments.
    parser->setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser->setApplicationDescription(applicationDescription());
    parser->addHelpOption();
    parser->addVersionOption();
    parser->addOption(configOverrideOption);
    parser->addOption(formatOption);
    parser->addOption(installDirOption);
    parser->addOption(tempDirOption);
    return parser;
}

QString applicationDescription()
{
    return QCoreApplication::applicationName() + QStringLiteral(" - Varo Package Management and Installation Utility.");
}

QString commandListDescription(const QMap<QString, SubParser*>& subParsers)
{
    QStringList lines{QStringLiteral("Command to execute. Can be one of:")};
    for (auto entry = subParsers.cbegin(); entry != subParsers.cend(); ++entry)
        lines.append(QStringLiteral("- ") + entry.key() + QStringLiteral(": ") + entry.value()->description(entry.key()));
    return lines.join(QLatin1Char('\n'));
}

OutputFormat defaultOutputFormat()
{
    return io::isStdoutTerminal() ? OutputFormat::AnsiText : OutputFormat::PlainText;
}

QString defaultTempDir(const QDir& installDir)
{
    return installDir.absoluteFilePath(types::temporaryFolderName());
}

std::expected<ParsedOptions, ParseError> parse(int argc, const char* const* argv)
{
    QList<QByteArray> given;
    for (int index = 0; index < argc; ++index)
        given.append(QByteArray(argv[index]));
    return parseEncoded(given);
}

std::expected<ParsedOptions, ParseError> parse(const QStringList& arguments)
{
    return parseDecoded(arguments, nullptr);
}

std::expected<ParsedOptions, ParseError> parseEncoded(const QList<QByteArray>& arguments)
{
    return parseDecoded(decodedArguments(arguments), &arguments);
}

} // namespace zentor::options

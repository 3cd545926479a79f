#include "io/create_io.h"
#include "io/standard_streams.h"
#include "logging/filter_rules.h"
#include "logging/log_options.h"
#include "logging/logging_guard.h"
#include "op/config_file_report.h"
#include "op/full_disk_report.h"
#include "op/operation.h"
#include "op/readable_copy_report.h"
#include "op/registry_absence.h"
#include "op/refused_operation.h"
#include "options/parse_error.h"
#include "options/parsed_options.h"
#include "options/root_parser.h"
#include "package/libcrypto_threads.h"
#include "platform/broken_pipe.h"
#include "platform/file_size_signal.h"
#include "platform/creation_mask.h"
#include "platform/stop_point.h"
#include "registry/package_registry.h"
#include "registry/registry_settings_table.h"
#include "settings/settings_store.h"
#include "setup/setup_operation.h"
#include "setup/working_folders.h"
#include "sql/lock_wait.h"
#include "sql/regular_file_opens.h"
#include "util/application_data.h"
#include "util/known_folders.h"
#include "util/log_level.h"
#include "util/self_identity.h"
#include "util/url_credentials.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <expected>
#include <memory>
#include <optional>
#include <variant>

Q_LOGGING_CATEGORY(lcMain, "zentor.main", QtInfoMsg)

namespace {

using zentor::options::IncorrectKeyValueError;
using zentor::options::MissingValueError;
using zentor::options::ParseError;
using zentor::options::ParsedOptions;
using zentor::options::SyntaxError;
using zentor::options::UsageError;

void printHelpHint()
{
    io::stdErr() << "Try '" << QCoreApplication::arguments().constFirst() << " --help' for more information."
                 << Qt::endl;
}

void printUsageError(const UsageError& error)
{
    io::printErrorLine(error.message);
    printHelpHint();
}

void printMissingValueError(const MissingValueError& error)
{
    io::stdErr() << "No value given to \"" << error.option << "\".\n";
    printHelpHint();
}

void printIncorrectKeyValueError(const IncorrectKeyValueError& error)
{
    io::stdErr() << "Incorrect value given to \"" << error.option << "\": \"" << error.value << "\".\n";
    if (!error.reason.isEmpty())
        io::printErrorLine(error.reason);
    printHelpHint();
}

// As the command line's parser reports its own errors.
void printSyntaxError(const SyntaxError& error)
{
    io::stdErr() << QCoreApplication::applicationName() << ": " << error.message << Qt::endl;
}

void printParseError(const ParseError& error)
{
    std::visit([](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, UsageError>)
            printUsageError(kind);
        else if constexpr (std::is_same_v<Kind, MissingValueError>)
            printMissingValueError(kind);
        else if constexpr (std::is_same_v<Kind, IncorrectKeyValueError>)
            printIncorrectKeyValueError(kind);
        else
            printSyntaxError(kind);
    }, error);
}

// The settings' rules, with their entries split into single rules, become the
// process-wide logging filter.
void applyLoggingRules(const zentor::SettingsStore& settings)
{
    QLoggingCategory::setFilterRules(zentor::logging::filterRulesText(settings.loggingRules()));
}

const QString registryWaitText = QStringLiteral("Waiting for another program to release the registry…");

// Until the front end exists, a wait for the registry is told on the
// standard error stream: the standard output may be a JSON front end's.
void announceRegistryWaitsOnStandardError()
{
    dovrel4::util::setLockWaitAnnouncement([] { io::stdErr() << registryWaitText << Qt::endl; });
}

void announceRegistryWaitsThrough(const std::shared_ptr<zentor::io::InputOutput>& io)
{
    dovrel4::util::setLockWaitAnnouncement([frontEnd = std::weak_ptr(io)] {
        if (const std::shared_ptr<zentor::io::InputOutput> shown = frontEnd.lock())
            shown->printComment(registryWaitText);
        else
            io::stdErr() << registryWaitText << Qt::endl;
    });
}

// The registry of the installation directory, or why it could not be opened:
// a run without one goes on, and the commands that need it say so
// themselves.
std::expected<std::unique_ptr<zentor::registry::PackageRegistry>, zentor::registry::err::Error>
openRegistry(const QString& installDirectory)
{
    auto opened = zentor::registry::PackageRegistry::open(zentor::util::registryFilePath(QDir(installDirectory)));
    if (!opened) {
        qCDebug(lcMain).noquote() << "Failed to open registry:"
                                  << zentor::registry::err::errorCodeName(opened.error().code)
                                  << opened.error().message;
        zentor::op::rememberRegistryOpeningFailure(opened.error().message);
        return std::unexpected(opened.error());
    }
    return std::make_unique<zentor::registry::PackageRegistry>(std::move(*opened));
}

// An existing registry that could not be opened on a full disk (SQLite
// writes as it opens one): the commands tell only that the registry is not
// available, this tells why. A missing registry is no fault of the disk.
void reportOpeningOnFullDisk(zentor::io::InputOutput& io, const zentor::registry::err::Error& failure,
                             const QString& installDirectory)
{
    if (failure.code != zentor::registry::err::ErrorCode::FileSystemError)
        zentor::op::reportFailureOnFullDisk(io, QStringLiteral("Could not open the registry"), installDirectory);
}

// Ends the process with a fatal message of the entry's own category.
[[noreturn]] void fatal(const char* message)
{
    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcMain().categoryName()).fatal("%s", message);
}

// The application data directory, made and judged again, or nothing after a
// warning when another user could change it, then or once made: a run then
// takes no settings from there and writes no log file there.
QString usableDataDirectory()
{
    const std::expected<QString, QString> directory = zentor::util::usableApplicationDataDirectory();
    if (directory)
        return *directory;
    io::printErrorLine(directory.error() + QStringLiteral("; not using it: no log file, no configuration file."));
    return {};
}

// Where the log files go: the data directory, once its folder "logs" is
// made; nothing when it cannot be.
QString logDirectory(const QString& dataDirectory)
{
    if (dataDirectory.isEmpty())
        return {};
    if (const std::expected<void, QString> made = zentor::util::makeLogFolder(dataDirectory); !made) {
        // No file logger exists yet: this line can only reach the default output.
        qCDebug(lcMain).noquote() << "No log file:" << made.error();
        return {};
    }
    return dataDirectory;
}

LogOptions makeLogOptions(const QString& logBaseDirectory, const zentor::SettingsStore& settings)
{
    LogOptions options;
    options.directory = logBaseDirectory;
    options.maxFiles = 15;
    options.fileNamePrefix = QStringLiteral("zentor-");
    options.stderrLevel = zentor::util::parseLogLevel(settings.stderrLogLevel()).value_or(LogOptions::LogLevel::Warning);
    return options;
}

} // namespace

// Locals are declared in the order of start-up, so that leaving main (after
// the event loop, or early on a command-line error) takes them down in the
// reverse order: each object goes while everything it refers to still exists.
int main(int argc, char* argv[])
{
    // What zentor makes belongs to the machine: whatever the caller's umask,
    // no other user may write to it.
    zentor::platform::restrictCreationMask();
    // A front end that closes its end of a pipe must not end us silently.
    zentor::platform::ignoreBrokenPipe();
    // Nor a file size limit.
    zentor::platform::ignoreFileSizeSignal();
    // Before the global thread pool exists (see the function).
    zentor::initialiseLibcrypto();
    // Before the first database opens: a pipe in the place of a registry
    // file must not hold the run.
    dovrel4::util::openOnlyRegularDatabaseFiles();

    QCoreApplication application(argc, argv);
    zentor::util::setApplicationIdentity();

    const QString dataDirectory = usableDataDirectory();
    const QString logBaseDirectory = logDirectory(dataDirectory);
    // No file logger exists yet: this line can only reach the default output.
    qCDebug(lcMain) << "Using" << logBaseDirectory << "to store log files.";
    // Only the configuration file and the defaults count until the overrides
    // and the registry are in place; so the standard-error level is theirs.
    zentor::SettingsStore settings(zentor::SettingsStore::configFileIn(dataDirectory));
    const LogOptions logOptions = makeLogOptions(logBaseDirectory, settings);
    const LoggingGuard loggingGuard(logOptions);
    applyLoggingRules(settings);

    // argc and argv as the application object left them, without what it
    // took for itself: the arguments it shows are these, decoded.
    const std::expected<ParsedOptions, ParseError> parseResult = zentor::options::parse(argc, argv);
    if (!parseResult) {
        printParseError(parseResult.error());
        return 1;
    }
    // From here on start-up works with its own copy of the parsed options,
    // their folders as they lie on disk now; a command refused for its
    // folders opens nothing there and only says why.
    const std::expected<ParsedOptions, QString> resolved = zentor::op::resolveWorkingFolders(*parseResult);
    const ParsedOptions options = resolved.value_or(*parseResult);

    for (auto entry = options.configOverrides.cbegin(); entry != options.configOverrides.cend(); ++entry)
        settings.setOverride(entry.key(), entry.value());

    announceRegistryWaitsOnStandardError();
    // A command refused for its folders opens none.
    auto opened = resolved ? openRegistry(options.installDir) : nullptr;
    const std::unique_ptr<zentor::registry::PackageRegistry> registry = opened ? std::move(*opened) : nullptr;
    zentor::platform::stopPoint("registry-opened");
    if (registry)
        settings.setRegistryTable(std::make_unique<zentor::registry::RegistrySettingsTable>(*registry),
                                  zentor::util::registryFilePath(QDir(options.installDir)));

    // Overrides and the registry's settings now count.
    applyLoggingRules(settings);

    const zentor::io::JsonIoConfig jsonIoConfig{.dumpInputOutput = settings.dumpJsonInputOutput(),
                                                .logBaseDirectory = logBaseDirectory};
    // Shared with the operation and what it creates; declared before the
    // operation, so that leaving main releases it after the operation is gone.
    const std::shared_ptr<zentor::io::InputOutput> io = zentor::io::createIo(options.format, jsonIoConfig);
    if (!io)
        fatal("IO not created.");
    announceRegistryWaitsThrough(io);
    zentor::op::reportConfigFileState(*io, settings);
    if (!opened)
        reportOpeningOnFullDisk(*io, opened.error(), options.installDir);

    // Declared after the front end and the registry, so that it goes first.
    const std::unique_ptr<zentor::op::Operation> operation = resolved
        ? zentor::op::setupOperation(options, io, settings, registry.get())
        : std::make_unique<zentor::op::RefusedOperation>(resolved.error(), io);
    if (!operation)
        fatal("Operation not created.");
    // Direct: the loop is told to end the moment the operation is over.
    QObject::connect(
        operation.get(), &zentor::op::Operation::finished, operation.get(),
        [](bool successful) { QCoreApplication::exit(successful ? 0 : 1); }, Qt::DirectConnection);
    // The operation starts once the event loop runs.
    QTimer::singleShot(0, &application, [&operation] { operation->exec(); });

    // Arguments may carry repository URLs with credentials.
    qCDebug(lcMain) << "Starting" << zentor::util::withoutUrlLogins(QCoreApplication::arguments());
    const int status = QCoreApplication::exec();
    zentor::platform::stopPoint("run-over");
    // Other users read the registry's copy: one run, one copy of what it
    // changed, whether it succeeded or not. Logins that older versions kept
    // in the registry's stored URLs go first to the credentials file of the
    // registry's owner, the user of every run that changes it (the copy
    // shows none of them either way).
    if (registry) {
        if (registry->isChangedByThisRun())
            settings.moveRegistryLoginsToCredentials();
        zentor::op::publishReadableCopy(*registry, *io, options.installDir);
    }
    qCDebug(lcMain) << "Exiting with" << status;
    return status;
}

#include "logging/logging_guard.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <chrono>

namespace {

const char* const messagePattern =
    "%{time yyyy-MM-dd hh:mm:ss.zzz} "
    "%{if-debug}D%{endif}%{if-info}I%{endif}%{if-warning}W%{endif}%{if-critical}C%{endif}%{if-fatal}F%{endif} "
    "%{if-category}%{category}: %{endif}%{message}";

// How long a fatal message waits for its line to reach the file before the process ends.
constexpr std::chrono::milliseconds fatalWriteBound{5000};

// Read by the handler on any thread; written only by the guard's constructor
// and destructor, while no other thread logs.
struct HandlerState {
    QSet<QtMsgType> heldBackFromStderr;
    UserSpaceLogger* mainLog = nullptr;
    const std::map<QByteArray, std::unique_ptr<UserSpaceLogger>>* categoryLogs = nullptr;
    QtMessageHandler previousHandler = nullptr;
    // The messages passed on to standard error so far, under its lock.
    QSet<QString> passedOn;
};

HandlerState handlerState;
QMutex passedOnLock;

QSet<QtMsgType> heldBackTypes(LogOptions::LogLevel level)
{
    switch (level) {
    case LogOptions::LogLevel::Debug:
        return {};
    case LogOptions::LogLevel::Info:
        return {QtDebugMsg};
    case LogOptions::LogLevel::Warning:
        return {QtDebugMsg, QtInfoMsg};
    }
    qFatal("Unhandled LogOptions::LogLevel");
}

UserSpaceLogger* categoryLog(const char* category)
{
    if (!handlerState.categoryLogs || !category)
        return nullptr;
    const auto found = handlerState.categoryLogs->find(QByteArray(category));
    return found == handlerState.categoryLogs->end() ? nullptr : found->second.get();
}

// Whether standard error has not shown the message yet. A failure that
// several places of a run meet (a folder that cannot be opened for each
// file below it, a full disk for each write) reaches a terminal once, in
// whichever category said it first; the log files keep every line. Any
// thread.
bool firstOnStandardError(const QString& message)
{
    const QMutexLocker locked(&passedOnLock);
    if (handlerState.passedOn.contains(message))
        return false;
    handlerState.passedOn.insert(message);
    return true;
}

void waitUntilWritten(UserSpaceLogger* log)
{
    // The writer thread itself cannot wait for its own queue.
    if (log && !log->runsOnWriterThread())
        log->waitUntilWritten(fatalWriteBound);
}

} // namespace

LoggingGuard::LoggingGuard(const LogOptions& options)
    : options(options)
    , mainLog(options.directory.isEmpty() ? nullptr : std::make_unique<UserSpaceLogger>(options))
{
    handlerState.mainLog = mainLog.get();
    qSetMessagePattern(QString::fromLatin1(messagePattern));
    handlerState.previousHandler = qInstallMessageHandler(&LoggingGuard::messageHandler);
    handlerState.heldBackFromStderr = heldBackTypes(options.stderrLevel);
}

LoggingGuard::~LoggingGuard()
{
    qInstallMessageHandler(handlerState.previousHandler);
    handlerState = HandlerState{};
    categoryLogs.clear();
    mainLog.reset();
}

void LoggingGuard::addCategoryLogs(const std::vector<const char*>& categories)
{
    if (options.directory.isEmpty())
        return;
    for (const char* category : categories) {
        LogOptions categoryOptions = options;
        categoryOptions.fileNamePrefix = QStringLiteral("%1.").arg(QLatin1String(category));
        categoryLogs.try_emplace(QByteArray(category), std::make_unique<UserSpaceLogger>(categoryOptions));
    }
    if (!categoryLogs.empty())
        handlerState.categoryLogs = &categoryLogs;
}

void LoggingGuard::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = qFormatLogMessage(type, context, message);
    if (handlerState.mainLog)
        handlerState.mainLog->write(line);
    UserSpaceLogger* const ownLog = categoryLog(context.category);
    if (ownLog)
        ownLog->write(line);

    if (type == QtFatalMsg) {
        // The process ends once the message is passed on; keep its line.
        waitUntilWritten(handlerState.mainLog);
        waitUntilWritten(ownLog);
    }
    if (!handlerState.heldBackFromStderr.contains(type) && handlerState.previousHandler
        && (type == QtFatalMsg || firstOnStandardError(message)))
        handlerState.previousHandler(type, context, message);
}

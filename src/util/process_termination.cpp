/*
 * Finds a running process by name, and by pid or native image path, and ends it: a close request
 * first, then termination, each followed by a bounded wait. Both public entry points build a
 * SearchCriteria for searchAndEnd, which lists the processes, opens the first entry that passes
 * the filters and hands its handle to endProcess. The result is one of the header's codes. Only
 * the first matching process that could be opened is acted on.
 */
#include "util/process_termination.h"

#include "platform/process.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <optional>

namespace zentor::util {

namespace {

using platform::ProcessHandle;

// The bound of each wait. A process that ignores the close request and then the termination is
// waited on twice, 3000 ms each time.
constexpr std::chrono::milliseconds waitBound{3000};

// The filters for searchAndEnd: name is always compared, and the pid and image path only when they
// are set.
struct SearchCriteria {
    QString name;
    std::optional<QString> imagePath;
    std::optional<quint32> pid;
};

// What a bounded wait for the end of a process logs for each outcome.
struct WaitMessages {
    const char* exited;
    const char* timeout;
    const char* failed;
};

// Maps the three wait outcomes to a log line and a result. Only Exited gives true; a timeout and a
// failure both give false.
bool awaitExit(ProcessHandle& process, const QLoggingCategory& category, const WaitMessages& messages)
{
    switch (process.waitForExit(waitBound)) {
    case ProcessHandle::WaitResult::Exited:
        qCDebug(category) << messages.exited;
        return true;
    case ProcessHandle::WaitResult::Timeout:
        qCWarning(category) << messages.timeout;
        return false;
    case ProcessHandle::WaitResult::Failed:
        break;
    }
    qCWarning(category) << messages.failed;
    return false;
}

bool closeGracefully(ProcessHandle& process, const QLoggingCategory& category)
{
    if (const auto requested = process.requestClose(); !requested) {
        qCWarning(category) << "Failed to close process gracefully." << platform::systemErrorText(requested.error());
        return false;
    }
    qCDebug(category) << "Waiting for process to close...";
    return awaitExit(process, category,
                     {"Process closed.", "Waiting for process to close: timeout.",
                      "Waiting for process to close: failed."});
}

bool terminate(ProcessHandle& process, const QLoggingCategory& category)
{
    if (const auto killed = process.terminate(); !killed) {
        qCWarning(category) << "Terminate call failed:" << platform::systemErrorText(killed.error());
        return false;
    }
    return awaitExit(process, category, {"Termination succeeded.", "Termination timeout.", "Termination failed."});
}

// A failed close request, a close timeout and a failed wait all fall through to termination. The
// exit code is only logged, as -1 when it cannot be read.
int endProcess(ProcessHandle& process, const QLoggingCategory& category)
{
    qCDebug(category) << "Requesting to close process gracefully...";
    if (closeGracefully(process, category)) {
        const auto exitCode = process.exitCode();
        qCDebug(category) << "Closed process exit code:" << exitCode.value_or(-1)
                          << "err:" << (exitCode ? 0 : exitCode.error());
        return processEnded;
    }
    qCDebug(category) << "Failed to close process gracefully, requesting to terminate...";
    return terminate(process, category) ? processEnded : processTerminateFailed;
}

// Entries are checked in list order, the pid filter before the name test. The image path is read
// only after the process has opened. An entry that cannot be opened, or whose path differs, is
// skipped and the search goes on.
int searchAndEnd(const SearchCriteria& criteria, const QLoggingCategory& category)
{
    qCDebug(category) << "Requesting to terminate process:" << criteria.name;
    const std::expected<QVector<platform::ProcessEntry>, int> processes = platform::listProcesses();
    if (!processes) {
        qCWarning(category).noquote() << QStringLiteral("The running processes cannot be listed (/proc: %1).")
                                             .arg(platform::systemErrorText(processes.error()));
        return processNotHandled;
    }
    qCDebug(category) << "Looking for running process...";
    for (const platform::ProcessEntry& entry : *processes) {
        if (criteria.pid) {
            if (entry.pid != *criteria.pid)
                continue;
            qCDebug(category) << "Running process ID matched:" << entry.pid;
        }
        if (!processNameMatches(entry.name, criteria.name))
            continue;
        qCDebug(category) << "Running process name matched:" << entry.name;

        auto process = ProcessHandle::open(entry.pid);
        if (!process) {
            qCWarning(category) << "Open process failed:" << platform::systemErrorText(process.error());
            continue;
        }
        if (criteria.imagePath) {
            // An image path that cannot be read is taken as empty and compared like any other.
            const QString imagePath = platform::processImagePath(entry.pid).value_or(QString());
            qCDebug(category) << "Checking process path:" << imagePath;
            if (imagePath != *criteria.imagePath)
                continue;
            qCDebug(category) << "Running process path matched.";
        }
        return endProcess(*process, category);
    }
    qCDebug(category) << "No running process found.";
    return processNotHandled;
}

} // namespace

int terminateProcessByPath(const QString& executablePath, const QLoggingCategory& category)
{
    // The name is the path's file name, so "/opt/a/b" gives "b". The image path is compared in
    // native separators.
    return searchAndEnd({QFileInfo(executablePath).fileName(), QDir::toNativeSeparators(executablePath), std::nullopt},
                        category);
}

int terminateProcess(const ProcessInfo& process, const QLoggingCategory& category)
{
    return searchAndEnd({process.name, std::nullopt, process.pid}, category);
}

bool processNameMatches(const QString& executableName, const QString& searchedName)
{
    // This is an exact, case-sensitive comparison: "tool" matches "tool" and "tool.exe", but not
    // "Tool.exe" or "tool.EXE".
    return executableName == searchedName || executableName == searchedName + QLatin1String(".exe");
}

} // namespace zentor::util

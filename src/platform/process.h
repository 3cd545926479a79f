#pragma once

#include <QString>
#include <QVector>
#include <chrono>
#include <expected>
#include <sys/types.h>

namespace zentor::platform {

// One running process as a process listing shows it.
struct ProcessEntry {
    quint32 pid = 0;
    QString name; // file name of the executable, or the kernel's short name when that is unreadable
};

// Every process of the system, in ascending process id order. The errno
// value where the system shows this process none of them: where /proc is
// not mounted (a chroot, a minimal container), or is another process
// namespace's, which does not hold this process.
std::expected<QVector<ProcessEntry>, int> listProcesses();

// The full path of the process's executable; the errno value when it cannot be read.
std::expected<QString, int> processImagePath(quint32 pid);

// The process's working directory; the errno value when it cannot be read.
std::expected<QString, int> processWorkingDirectory(quint32 pid);

// An open reference to one process that stays valid when the process ends and
// its id is reused, so signals never reach a stranger.
class ProcessHandle {
public:
    enum class WaitResult { Exited, Timeout, Failed };

    // Opens the process for signalling; the errno value when it is gone or not ours to signal.
    static std::expected<ProcessHandle, int> open(quint32 pid);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    // Asks the process to end (SIGTERM).
    std::expected<void, int> requestClose();
    // Ends the process at once (SIGKILL).
    std::expected<void, int> terminate();
    // Ends the process group that the process leads at once (SIGKILL to each
    // of its processes): the group that the id the handle holds names, and
    // no other, however long ago it was opened. ESRCH when none is left.
    std::expected<void, int> terminateGroup();
    WaitResult waitForExit(std::chrono::milliseconds timeout);
    // The exit status of an ended child of this process; the errno value otherwise.
    std::expected<int, int> exitCode();

private:
    ProcessHandle(int descriptor, pid_t pid);
    std::expected<void, int> sendSignal(int signalNumber, unsigned flags = 0);

    int descriptor = -1;
    pid_t pid = 0;
};

} // namespace zentor::platform

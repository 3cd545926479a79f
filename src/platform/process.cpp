#include "platform/process.h"

#include "platform/process_status.h"
#include "platform/symbolic_link.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace zentor::platform {

namespace {

QString procPath(quint32 pid, const char* entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// Called through syscall: the C library's declarations of these lack C linkage in C++.
int openPidDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int signalPidDescriptor(int descriptor, int signalNumber, unsigned flags)
{
    return int(::syscall(SYS_pidfd_send_signal, descriptor, signalNumber, nullptr, flags));
}

// The kernel's flag (Linux 6.9) that sends a signal to the process group
// that the descriptor's id names: the id stays the process's while the
// descriptor is open, so the group is that process's, even once it has
// ended. Older kernels refuse the flag with EINVAL.
constexpr unsigned toItsProcessGroup = 1U << 2;

std::expected<QString, int> readProcessLink(quint32 pid, const char* entry)
{
    return readSymbolicLink(procPath(pid, entry));
}

QString shortName(quint32 pid)
{
    QFile comm(procPath(pid, "comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

std::expected<QVector<ProcessEntry>, int> listProcesses()
{
    const std::expected<QVector<quint32>, int> ids = processIds();
    if (!ids)
        return std::unexpected(ids.error());
    QVector<ProcessEntry> processes;
    for (const quint32 pid : *ids) {
        const auto image = processImagePath(pid);
        ProcessEntry entry{pid, image ? QFileInfo(*image).fileName() : shortName(pid)};
        // A process that ended while we looked has neither.
        if (!entry.name.isEmpty())
            processes.append(entry);
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return processes;
}

std::expected<QString, int> processImagePath(quint32 pid)
{
    return readProcessLink(pid, "exe");
}

std::expected<QString, int> processWorkingDirectory(quint32 pid)
{
    return readProcessLink(pid, "cwd");
}

std::expected<ProcessHandle, int> ProcessHandle::open(quint32 pid)
{
    const int descriptor = openPidDescriptor(pid_t(pid));
    if (descriptor < 0)
        return std::unexpected(errno);
    ProcessHandle handle(descriptor, pid_t(pid));
    // Signal 0 checks the right to signal without sending anything.
    if (auto allowed = handle.sendSignal(0); !allowed)
        return std::unexpected(allowed.error());
    return handle;
}

ProcessHandle::ProcessHandle(int descriptor, pid_t pid)
    : descriptor(descriptor)
    , pid(pid)
{
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , pid(std::exchange(other.pid, 0))
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    std::swap(descriptor, other.descriptor);
    std::swap(pid, other.pid);
    return *this;
}

ProcessHandle::~ProcessHandle()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

std::expected<void, int> ProcessHandle::requestClose()
{
    return sendSignal(SIGTERM);
}

std::expected<void, int> ProcessHandle::terminate()
{
    return sendSignal(SIGKILL);
}

std::expected<void, int> ProcessHandle::terminateGroup()
{
    const std::expected<void, int> sent = sendSignal(SIGKILL, toItsProcessGroup);
    if (sent || sent.error() != EINVAL)
        return sent;
    // An older kernel: the group is named by its number, which stays the
    // process's while the process lives; the moment between the look and the
    // signal is as short as it gets.
    if (waitForExit(std::chrono::milliseconds(0)) != WaitResult::Timeout)
        return std::unexpected(ESRCH);
    if (::kill(-pid, SIGKILL) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<void, int> ProcessHandle::sendSignal(int signalNumber, unsigned flags)
{
    if (signalPidDescriptor(descriptor, signalNumber, flags) != 0)
        return std::unexpected(errno);
    return {};
}

ProcessHandle::WaitResult ProcessHandle::waitForExit(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{descriptor, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready > 0)
            return WaitResult::Exited;
        if (ready == 0)
            return WaitResult::Timeout;
        if (errno != EINTR)
            return WaitResult::Failed;
    }
}

std::expected<int, int> ProcessHandle::exitCode()
{
    siginfo_t info{};
    // WNOWAIT leaves the child to whoever owns it (QProcess reaps its own children).
    if (::waitid(P_PIDFD, id_t(descriptor), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return std::unexpected(errno);
    if (info.si_pid == 0)
        return std::unexpected(EAGAIN);
    return info.si_status;
}

} // namespace zentor::platform

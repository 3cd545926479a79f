#include "platform/guarded_run.h"

#include "platform/file_descriptor.h"
#include "platform/guard_process.h"
#include "platform/launch_plan.h"
#include "platform/process.h"
#include "platform/process_status.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zentor::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

std::expected<Pipe, int> makePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// Waits for something to read, or the end of the pipe, until the deadline,
// and reads one whole value.
enum class Receipt { Arrived, Closed, TimedOut };

template <class Value>
Receipt receive(int descriptor, Clock::time_point deadline, Value& value)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{descriptor, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready == 0)
            return Receipt::TimedOut;
        if (ready > 0 || errno != EINTR)
            break;
    }
    ssize_t got;
    do
        got = ::read(descriptor, &value, sizeof value);
    while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof value) ? Receipt::Arrived : Receipt::Closed;
}

// A child that starts with every signal blocked, as the guard must (0 in
// the child); this thread's mask is as it was once the call returns.
std::expected<pid_t, int> forkWithSignalsBlocked()
{
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = ::fork();
    if (child == 0)
        return 0;
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child < 0)
        return std::unexpected(forkError);
    return child;
}

// The guard as its starter holds it: once ended, its group is sent SIGKILL
// and the guard is reaped, whatever the starter returns.
class StartedGuard {
public:
    explicit StartedGuard(pid_t pid)
        : pid(pid)
    {
    }
    StartedGuard(const StartedGuard&) = delete;
    StartedGuard& operator=(const StartedGuard&) = delete;
    ~StartedGuard() { end(); }

    // The guard's wait status. Our child, not reaped yet: its id and its
    // group's are still its own.
    int end()
    {
        if (reaped)
            return status;
        ::kill(-pid, SIGKILL);
        // Before it leads a group of its own, the group above names none.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        return status;
    }

private:
    pid_t pid;
    bool reaped = false;
    int status = 0;
};

// A guard that ended without a word: what ended it ended the program.
std::expected<ProgramEnd, int> silentEnd(StartedGuard& started)
{
    const int status = started.end();
    if (WIFSIGNALED(status))
        return ProgramEnd{.exitCode = 0, .signal = WTERMSIG(status)};
    return std::unexpected(ECHILD);
}

std::expected<ProgramEnd, int> programEnd(const GuardMessage& message)
{
    switch (message.kind) {
    case GuardMessage::Exited:
        return ProgramEnd{.exitCode = message.value, .signal = 0};
    case GuardMessage::Signalled:
        return ProgramEnd{.exitCode = 0, .signal = message.value};
    default:
        return std::unexpected(message.value);
    }
}

constexpr ProgramEnd overran{.exitCode = 0, .signal = 0, .overran = true};

// The guard's next message; instead, how the run ended when the wait ran out
// or the guard ended without a word.
std::expected<GuardMessage, std::expected<ProgramEnd, int>> nextMessage(int report, Clock::time_point deadline,
                                                                        StartedGuard& started)
{
    GuardMessage message;
    switch (receive(report, deadline, message)) {
    case Receipt::TimedOut:
        return std::unexpected(overran);
    case Receipt::Closed:
        return std::unexpected(silentEnd(started));
    case Receipt::Arrived:
        break;
    }
    return message;
}

// Whether the folder is free once the group has been sent SIGKILL: what the
// program started may hold it too, and lets it go as it ends, a moment after
// the guard. Once no process of the group is left (a process that SIGKILL
// reached holds nothing, though it may linger unreaped), a holder is one
// from outside the group, which keeps it.
bool letGoByTheGroup(int folder, pid_t group, Clock::time_point deadline)
{
    for (;;) {
        const bool groupRemains = ::kill(-group, 0) == 0;
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (!groupRemains || errno != EWOULDBLOCK || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Whether the process with the guard's id started when the guard did, as
// far as that can be read: otherwise the id has gone to another since.
bool startedAsRecorded(const ProgramGuard& guard)
{
    if (!guard.startTime)
        return true;
    const std::expected<quint64, int> startTime = processStartTime(guard.pid);
    return !startTime || *startTime == *guard.startTime;
}

// Whether no process of the group runs by the deadline.
bool groupEndsBy(pid_t group, Clock::time_point deadline)
{
    while (processGroupRuns(quint32(group))) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

std::expected<ProgramEnd, int> runGuarded(const LaunchRecord& record, const QString& folder,
                                          std::chrono::milliseconds limit,
                                          const std::function<void(const ProgramGuard&)>& guarded)
{
    const Clock::time_point deadline = Clock::now() + limit;
    const LaunchPlan plan(record);
    if (!plan.permitted())
        return std::unexpected(EPERM);
    std::expected<Pipe, int> control = makePipe();
    std::expected<Pipe, int> report = makePipe();
    std::expected<Pipe, int> launch = makePipe();
    for (const std::expected<Pipe, int>* pipe : {&control, &report, &launch}) {
        if (!*pipe)
            return std::unexpected(pipe->error());
    }
    const GuardPlan guardPlan{plan, QFile::encodeName(folder), control->readEnd.get(), report->writeEnd.get(),
                              launch->writeEnd.get()};
    const std::expected<pid_t, int> forked = forkWithSignalsBlocked();
    if (!forked)
        return std::unexpected(forked.error());
    if (*forked == 0)
        becomeGuard(guardPlan);
    const pid_t guardPid = *forked;
    StartedGuard started(guardPid);
    // Each pipe ends when the other side's holders are gone.
    control->readEnd = FileDescriptor();
    report->writeEnd = FileDescriptor();
    launch->writeEnd = FileDescriptor();

    const auto holding = nextMessage(report->readEnd.get(), deadline, started);
    if (!holding)
        return holding.error();
    if (holding->kind != GuardMessage::Holding)
        return programEnd(*holding);
    const std::expected<quint64, int> startTime = processStartTime(quint32(guardPid));
    guarded({quint32(guardPid), startTime ? std::optional(*startTime) : std::nullopt, folder});
    while (::write(control->writeEnd.get(), &goAhead, 1) < 0 && errno == EINTR) {
    }

    // The pipe closes on exec without a word; a failure writes its errno first.
    int launchError = 0;
    switch (receive(launch->readEnd.get(), deadline, launchError)) {
    case Receipt::TimedOut:
        return overran;
    case Receipt::Arrived:
        return std::unexpected(launchError);
    case Receipt::Closed:
        break;
    }
    const auto ended = nextMessage(report->readEnd.get(), deadline, started);
    if (!ended)
        return ended.error();
    return programEnd(*ended);
}

GuardedProgramLeft endGuardedProgram(const ProgramGuard& guard, std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    // Opened before the lock is tried: should the lock show the guard alive,
    // the handle is the guard's.
    std::expected<ProcessHandle, int> handle = ProcessHandle::open(guard.pid);
    if (!handle && handle.error() == ESRCH) {
        // No process has the id, so a group that has it is one that a
        // process with the id led, the guard most likely: the id is not
        // given again while a group has it.
        return processGroupRuns(guard.pid) ? GuardedProgramLeft::Outlived : GuardedProgramLeft::Nothing;
    }
    const FileDescriptor folder(::open(QFile::encodeName(guard.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return GuardedProgramLeft::Nothing;
    const bool isTheGuard = handle && startedAsRecorded(guard);
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
        // The guard has let go, and is ending its group, or was killed (and
        // waits to be reaped) before it could.
        return isTheGuard && !groupEndsBy(pid_t(guard.pid), deadline) ? GuardedProgramLeft::Outlived
                                                                       : GuardedProgramLeft::Nothing;
    }
    if (!isTheGuard)
        return GuardedProgramLeft::StillRunning;
    // The guard lives, and leads its group: the id names none other.
    ::kill(-pid_t(guard.pid), SIGKILL);
    if (handle->waitForExit(bound) != ProcessHandle::WaitResult::Exited)
        return GuardedProgramLeft::StillRunning;
    return letGoByTheGroup(folder.get(), pid_t(guard.pid), deadline) ? GuardedProgramLeft::Ended
                                                                      : GuardedProgramLeft::StillRunning;
}

} // namespace zentor::platform

#include "platform/guarded_run.h"

#include "platform/file_descriptor.h"
#include "platform/guard_process.h"
#include "platform/launch_plan.h"
#include "platform/owner_only_lock.h"
#include "platform/process.h"
#include "platform/process_status.h"
#include "platform/system_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <limits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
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

GuardedProgramFound unproven(const QString& why)
{
    return {.left = GuardedProgramLeft::Unproven, .why = why};
}

// Whether a process, or a process group, has the id, a zombie included:
// the id is not given again until neither has.
bool idInUse(quint32 pid)
{
    const bool process = ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    return process || ::kill(-pid_t(pid), 0) == 0 || errno == EPERM;
}

// What a guard whose lock is free may have left: its group outlives it
// while any process of it runs. While any does, the id stays the group's;
// a process that has the id now came once the group was gone, unless it is
// the guard itself, whose lock file was then made anew.
GuardedProgramFound leftByAGuardWithoutItsLock(const ProgramGuard& guard)
{
    const std::expected<bool, int> groupRuns = processGroupRuns(guard.pid);
    if (!groupRuns)
        return unproven(QStringLiteral("whether a process of its group still runs cannot be read from /proc (%1)")
                            .arg(systemErrorText(groupRuns.error())));
    if (!*groupRuns)
        return {};
    if (!processRuns(guard.pid))
        return unproven(QStringLiteral("its guard has ended, and the processes of the group may be another's by now"));
    // Written down with both, which endGuardedProgram asks first.
    const std::expected<quint64, int> startTime = processStartTime(guard.pid);
    const std::expected<QString, int> boot = bootId();
    if (startTime && boot && *startTime == *guard.startTime && *boot == *guard.bootId)
        return unproven(QStringLiteral("process %1 started when its guard did, but does not hold the guard's lock")
                            .arg(guard.pid));
    return {};
}

// The guard, once the kernel has shown that the process with its id is
// the one written down; otherwise why not, for the user.
std::expected<ProcessHandle, QString> provenGuard(const ProgramGuard& guard)
{
    const QString pid = QString::number(guard.pid);
    // Opened before anything is read: once the process with the id is shown
    // to be the guard, which started before this run, the handle is the guard's.
    std::expected<ProcessHandle, int> handle = ProcessHandle::open(guard.pid);
    if (!handle)
        return std::unexpected(
            QStringLiteral("process %1 cannot be opened (%2)").arg(pid, systemErrorText(handle.error())));
    const auto hasEnded = [&handle] {
        return handle->waitForExit(std::chrono::milliseconds(0)) != ProcessHandle::WaitResult::Timeout;
    };
    const std::expected<QString, int> boot = bootId();
    if (!boot)
        return std::unexpected(QStringLiteral("the boot the system runs in cannot be read from /proc (%1)")
                                   .arg(systemErrorText(boot.error())));
    if (*boot != *guard.bootId)
        return std::unexpected(QStringLiteral("its guard ran before the system last started"));
    const std::expected<quint64, int> startTime = processStartTime(guard.pid);
    if (!startTime && !hasEnded())
        return std::unexpected(QStringLiteral("when process %1 started cannot be read from /proc (%2)")
                                   .arg(pid, systemErrorText(startTime.error())));
    if (startTime && *startTime != *guard.startTime)
        return std::unexpected(QStringLiteral("process %1 started at another time than the guard did").arg(pid));
    // A zombie runs nothing, and holds nothing.
    if (!startTime || hasEnded())
        return std::unexpected(QStringLiteral("process %1 has ended").arg(pid));
    return std::move(*handle);
}

// Whether no process holds the guard's lock: taken, it is let go at once.
// EWOULDBLOCK while a process holds it.
std::expected<void, LockFailure> lockIsFree(const QString& lockFolder, const QString& lockName)
{
    if (const std::expected<OwnerOnlyLock, LockFailure> lock = OwnerOnlyLock::tryLock(lockFolder, lockName); !lock)
        return std::unexpected(lock.error());
    return {};
}

// Ends the proven guard's group, and waits until the guard has ended and
// let its lock go, no longer than the bound.
GuardedProgramFound endGroup(ProcessHandle& guard, const QString& lockFolder, const QString& lockName,
                             std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    if (const std::expected<void, int> sent = guard.terminateGroup(); !sent && sent.error() != ESRCH)
        return {.left = GuardedProgramLeft::StillRunning, .why = systemErrorText(sent.error())};
    if (guard.waitForExit(bound) != ProcessHandle::WaitResult::Exited)
        return {.left = GuardedProgramLeft::StillRunning, .why = {}};
    for (;;) {
        const std::expected<void, LockFailure> free = lockIsFree(lockFolder, lockName);
        if (free)
            return {.left = GuardedProgramLeft::Ended, .why = {}};
        if (free.error().code != EWOULDBLOCK || Clock::now() >= deadline)
            return {.left = GuardedProgramLeft::StillRunning, .why = free.error().reason};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

std::expected<ProgramEnd, int> runGuarded(const LaunchRecord& record, const OwnerOnlyLock& lock,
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
    const GuardPlan guardPlan{plan, lock.descriptor(), control->readEnd.get(), report->writeEnd.get(),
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

    const auto leading = nextMessage(report->readEnd.get(), deadline, started);
    if (!leading)
        return leading.error();
    if (leading->kind != GuardMessage::Leading)
        return programEnd(*leading);
    const std::expected<quint64, int> startTime = processStartTime(quint32(guardPid));
    const std::expected<QString, int> boot = bootId();
    guarded({.pid = quint32(guardPid),
             .startTime = startTime ? std::optional(*startTime) : std::nullopt,
             .bootId = boot ? std::optional(*boot) : std::nullopt});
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

GuardedProgramFound endGuardedProgram(const ProgramGuard& guard, const QString& lockFolder, const QString& lockName,
                                      std::chrono::milliseconds bound)
{
    // No process can have an id beyond them: a damaged record names none.
    if (guard.pid == 0 || guard.pid > quint32(std::numeric_limits<pid_t>::max()) || !idInUse(guard.pid))
        return {};
    // Written down without them (an earlier version's guard held no such
    // lock), nothing tells whether the guard runs, or which process it is.
    if (!guard.startTime || !guard.bootId)
        return unproven(QStringLiteral("its start time and boot were not written down, so nothing proves that "
                                       "process %1 is its guard")
                            .arg(guard.pid));
    std::expected<void, LockFailure> free = lockIsFree(lockFolder, lockName);
    if (!free && free.error().code == EWOULDBLOCK) {
        std::expected<ProcessHandle, QString> proven = provenGuard(guard);
        if (proven)
            return endGroup(*proven, lockFolder, lockName, bound);
        // The guard may have ended meanwhile, and let its lock go.
        free = lockIsFree(lockFolder, lockName);
        if (!free && free.error().code == EWOULDBLOCK)
            return unproven(proven.error());
    }
    if (!free)
        return unproven(QStringLiteral("whether its guard still runs cannot be told: %1").arg(free.error().reason));
    return leftByAGuardWithoutItsLock(guard);
}

} // namespace zentor::platform

#include "platform/process_launch.h"

#include "platform/process.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zentor::platform {

namespace {

QList<QByteArray> splitAtNul(QByteArray bytes)
{
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return {};
    return bytes.split('\0');
}

// Everything the new process needs, laid out before fork: between fork and
// exec only async-signal-safe calls are allowed, so nothing may allocate.
struct LaunchPlan {
    explicit LaunchPlan(const LaunchRecord& record)
        : record(record)
        , groups(record.identity.groups.cbegin(), record.identity.groups.cend())
        , changeIdentity(::geteuid() == 0)
    {
        for (const QByteArray& argument : record.arguments)
            arguments.push_back(const_cast<char*>(argument.constData()));
        arguments.push_back(nullptr);
        for (const QByteArray& variable : record.environment)
            environment.push_back(const_cast<char*>(variable.constData()));
        environment.push_back(nullptr);
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            descriptorLimit = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }

    const LaunchRecord& record;
    std::vector<char*> arguments;
    std::vector<char*> environment;
    std::vector<gid_t> groups;
    bool changeIdentity;
    int descriptorLimit = 1 << 16;
};

[[noreturn]] void failLaunch(int reportPipe)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportPipe, &error, sizeof error);
    ::_exit(127);
}

// Closes the descriptors from first to last; by a loop up to the limit where
// the kernel has no close_range.
void closeDescriptors(unsigned first, unsigned last, int limit)
{
    if (first > last || ::close_range(first, last, 0) == 0)
        return;
    for (unsigned descriptor = first; descriptor <= last && descriptor < unsigned(limit); ++descriptor)
        ::close(int(descriptor));
}

// In the new process, after fork: takes on the recorded identity and execs.
[[noreturn]] void becomeRecordedProcess(const LaunchPlan& plan, int reportPipe)
{
    // Out of reach of the standard streams about to be replaced; closed by exec.
    const int report = ::fcntl(reportPipe, F_DUPFD_CLOEXEC, 3);
    if (report < 0)
        ::_exit(127);

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec (we ignore SIGPIPE).
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        ::signal(signalNumber, SIG_DFL);

    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        failLaunch(report);
    for (int stream = 0; stream < 3; ++stream) {
        if (::dup2(null, stream) < 0)
            failLaunch(report);
    }
    closeDescriptors(3, unsigned(report) - 1, plan.descriptorLimit);
    closeDescriptors(unsigned(report) + 1, ~0U, plan.descriptorLimit);

    const ProcessIdentity& identity = plan.record.identity;
    if (plan.changeIdentity) {
        // Raw system calls: they change this one thread, which after fork is the whole process.
        if (::syscall(SYS_setgroups, plan.groups.size(), plan.groups.data()) != 0
            || ::syscall(SYS_setresgid, identity.gid, identity.gid, identity.gid) != 0
            || ::syscall(SYS_setresuid, identity.uid, identity.uid, identity.uid) != 0)
            failLaunch(report);
    }
    if (::chdir(plan.record.workingDirectory.constData()) != 0 && ::chdir("/") != 0)
        failLaunch(report);
    ::execve(plan.record.executable.constData(), plan.arguments.data(), plan.environment.data());
    failLaunch(report);
}

enum class StartMode {
    Detached, // the program runs on after an intermediate process that we wait for
    Child,    // the program is our child
};

// Starts the plan's program in a session of its own and returns the process
// to wait for: the program itself, or the intermediate that detaches it. The
// errno value when the program did not start.
std::expected<pid_t, int> startInSession(const LaunchPlan& plan, StartMode mode)
{
    const ProcessIdentity& identity = plan.record.identity;
    if (!plan.changeIdentity && (identity.uid != ::geteuid() || identity.gid != ::getegid()))
        return std::unexpected(EPERM);

    int reportPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    const pid_t started = ::fork();
    if (started == 0) {
        ::close(reportPipe[0]);
        if (::setsid() < 0)
            failLaunch(reportPipe[1]);
        if (mode == StartMode::Child)
            becomeRecordedProcess(plan, reportPipe[1]);
        const pid_t launched = ::fork();
        if (launched < 0)
            failLaunch(reportPipe[1]);
        if (launched == 0)
            becomeRecordedProcess(plan, reportPipe[1]);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(reportPipe[1]);
    if (started < 0) {
        ::close(reportPipe[0]);
        return std::unexpected(forkError);
    }
    // The pipe closes on exec without a word; a failure writes its errno first.
    int launchError = 0;
    ssize_t got;
    do
        got = ::read(reportPipe[0], &launchError, sizeof launchError);
    while (got < 0 && errno == EINTR);
    ::close(reportPipe[0]);
    if (got == ssize_t(sizeof launchError)) {
        while (::waitpid(started, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(launchError);
    }
    return started;
}

// Waits for the child's end and tells how it ended.
std::expected<ProgramEnd, int> reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::unexpected(errno);
    }
    if (WIFSIGNALED(status))
        return ProgramEnd{.exitCode = 0, .signal = WTERMSIG(status)};
    return ProgramEnd{.exitCode = WEXITSTATUS(status), .signal = 0};
}

} // namespace

std::expected<LaunchRecord, int> recordLaunch(quint32 pid)
{
    const auto executable = processImagePath(pid);
    if (!executable)
        return std::unexpected(executable.error());
    const auto arguments = readProcessEntry(pid, "cmdline");
    if (!arguments)
        return std::unexpected(arguments.error());
    const auto workingDirectory = processWorkingDirectory(pid);
    if (!workingDirectory)
        return std::unexpected(workingDirectory.error());
    const auto environment = readProcessEntry(pid, "environ");
    if (!environment)
        return std::unexpected(environment.error());
    const auto identity = processIdentity(pid);
    if (!identity)
        return std::unexpected(identity.error());

    // A replaced executable shows as deleted; its successor at the same path is what starts.
    QByteArray executablePath = QFile::encodeName(*executable);
    static const QByteArray deletedMark = " (deleted)";
    if (executablePath.endsWith(deletedMark))
        executablePath.chop(deletedMark.size());
    LaunchRecord record{executablePath, splitAtNul(*arguments), QFile::encodeName(*workingDirectory),
                        splitAtNul(*environment), *identity};
    if (record.arguments.isEmpty())
        record.arguments.append(record.executable);
    return record;
}

std::expected<void, int> launchDetached(const LaunchRecord& record)
{
    const LaunchPlan plan(record);
    // The intermediate process starts a session and ends at once, so the
    // program is nobody's child here and can never take a terminal.
    const auto intermediate = startInSession(plan, StartMode::Detached);
    if (!intermediate)
        return std::unexpected(intermediate.error());
    while (::waitpid(*intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    return {};
}

std::expected<ProgramEnd, int> runToEnd(const LaunchRecord& record)
{
    const LaunchPlan plan(record);
    const auto child = startInSession(plan, StartMode::Child);
    if (!child)
        return std::unexpected(child.error());
    return reap(*child);
}

std::expected<ProgramEnd, int> runToEnd(const LaunchRecord& record, std::chrono::milliseconds limit)
{
    const LaunchPlan plan(record);
    const auto child = startInSession(plan, StartMode::Child);
    if (!child)
        return std::unexpected(child.error());
    // Our child, not reaped yet: the handle refers to it alone.
    std::expected<ProcessHandle, int> handle = ProcessHandle::open(quint32(*child));
    if (!handle || handle->waitForExit(limit) != ProcessHandle::WaitResult::Timeout)
        return reap(*child);
    // The program leads its session's group: whatever it started goes with it.
    ::kill(-*child, SIGKILL);
    const std::expected<ProgramEnd, int> end = reap(*child);
    if (!end)
        return end;
    return ProgramEnd{.exitCode = 0, .signal = 0, .overran = true};
}

} // namespace zentor::platform

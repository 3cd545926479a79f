#include "platform/process_launch.h"

#include "platform/launch_plan.h"
#include "platform/process.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

enum class StartMode {
    Detached, // the program runs on after an intermediate process that we wait for
    Child,    // the program is our child
};

// Starts the plan's program in a session of its own and returns the process
// to wait for: the program itself, or the intermediate that detaches it. The
// errno value when the program did not start.
std::expected<pid_t, int> startInSession(const LaunchPlan& plan, StartMode mode)
{
    if (!plan.permitted())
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

} // namespace zentor::platform

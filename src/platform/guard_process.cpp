#include "platform/guard_process.h"

#include "platform/launch_plan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

void tell(int report, GuardMessage message)
{
    [[maybe_unused]] const ssize_t written = ::write(report, &message, sizeof message);
}

[[noreturn]] void endGroup()
{
    ::kill(0, SIGKILL);
    ::_exit(0);
}

[[noreturn]] void failGuard(int report)
{
    tell(report, {GuardMessage::Failed, errno});
    ::_exit(127);
}

// Closes every descriptor above the standard streams but the kept ones.
void keepOnly(std::array<int, 4> kept, int limit)
{
    std::sort(kept.begin(), kept.end());
    unsigned next = 3;
    for (const int descriptor : kept) {
        closeDescriptors(next, unsigned(descriptor) - 1, limit);
        next = unsigned(descriptor) + 1;
    }
    closeDescriptors(next, ~0U, limit);
}

// Until the program ends (told to the starter) or the starter asks the guard
// to stop or is gone.
void watch(pid_t program, int control, int report)
{
    const int programHandle = int(::syscall(SYS_pidfd_open, program, 0));
    if (programHandle < 0) {
        tell(report, {GuardMessage::Failed, errno});
        return;
    }
    pollfd watched[] = {{control, POLLIN, 0}, {programHandle, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            break;
        if (watched[0].revents != 0)
            return;
    }
    siginfo_t info{};
    while (::waitid(P_PID, id_t(program), &info, WEXITED) != 0) {
        if (errno != EINTR)
            return;
    }
    tell(report, info.si_code == CLD_EXITED ? GuardMessage{GuardMessage::Exited, info.si_status}
                                            : GuardMessage{GuardMessage::Signalled, info.si_status});
}

} // namespace

// Nothing but async-signal-safe calls: the guard never execs.
void becomeGuard(const GuardPlan& plan)
{
    const int control = ::fcntl(plan.control, F_DUPFD_CLOEXEC, 3);
    const int report = ::fcntl(plan.report, F_DUPFD_CLOEXEC, 3);
    const int launchReport = ::fcntl(plan.launchReport, F_DUPFD_CLOEXEC, 3);
    const int lock = ::fcntl(plan.lock, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR);
    if (control < 0 || report < 0 || launchReport < 0 || lock < 0 || null < 0)
        ::_exit(127);
    for (int stream = 0; stream < 3; ++stream)
        ::dup2(null, stream);
    keepOnly({control, report, launchReport, lock}, plan.program.descriptorLimit);

    // Every signal stays blocked, as the starter forked it: none of the
    // starter's handlers runs here, and nothing but SIGKILL ends the guard
    // before it has ended its group (a SIGTERM to each process of the
    // program's name, a pipe whose reader is gone).

    if (::setsid() < 0)
        failGuard(report);
    tell(report, {GuardMessage::Leading, 0});

    char order = 0;
    ssize_t got;
    do
        got = ::read(control, &order, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1 || order != goAhead)
        ::_exit(0);
    const pid_t self = ::getpid();
    const pid_t program = ::fork();
    if (program < 0)
        failLaunch(launchReport);
    if (program == 0)
        becomeRecordedProcess(plan.program, launchReport, self);
    ::close(launchReport);
    watch(program, control, report);
    endGroup();
}

} // namespace zentor::platform

#include "platform/launch_plan.h"

#include "platform/group_confinement.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentor::platform {

LaunchPlan::LaunchPlan(const LaunchRecord& record)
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

bool LaunchPlan::permitted() const
{
    return changeIdentity || (record.identity.uid == ::geteuid() && record.identity.gid == ::getegid());
}

void failLaunch(int reportPipe)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportPipe, &error, sizeof error);
    ::_exit(127);
}

void closeDescriptors(unsigned first, unsigned last, int limit)
{
    if (first > last || ::close_range(first, last, 0) == 0)
        return;
    for (unsigned descriptor = first; descriptor <= last && descriptor < unsigned(limit); ++descriptor)
        ::close(int(descriptor));
}

void becomeRecordedProcess(const LaunchPlan& plan, int reportPipe, pid_t guard)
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
    // After the change of identity, which would clear it; the parent checked
    // after, so that one that ended before cannot be missed.
    if (guard != 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            failLaunch(report);
        if (::getppid() != guard)
            ::_exit(127);
        // Where the kernel cannot keep them in the group, what stays there
        // still ends with it.
        [[maybe_unused]] const int confined = confineToProcessGroup();
    }
    if (::chdir(plan.record.workingDirectory.constData()) != 0 && ::chdir("/") != 0)
        failLaunch(report);
    ::execve(plan.record.executable.constData(), plan.arguments.data(), plan.environment.data());
    failLaunch(report);
}

} // namespace zentor::platform

#include "platform/guarded_run.h"

#include "child_report.h"
#include "lock_probe.h"
#include "platform/owner_only_lock.h"
#include "platform/process.h"
#include "platform/process_status.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentor::platform;
using namespace std::chrono_literals;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Whether the process ends, if it has not already, within a few seconds: a
// signal sent to it takes a moment to land.
bool ends(pid_t process)
{
    std::expected<ProcessHandle, int> handle = ProcessHandle::open(quint32(process));
    return !handle || handle->waitForExit(10s) == ProcessHandle::WaitResult::Exited;
}

bool runs(pid_t process)
{
    std::expected<ProcessHandle, int> handle = ProcessHandle::open(quint32(process));
    return handle && handle->waitForExit(0ms) == ProcessHandle::WaitResult::Timeout;
}

// A script's start: a child that leaves the program's process group where it
// can, as a daemon does, and runs on either way; its id is in "left" once
// this part is done.
const QByteArray aChildLeavesItsGroup = "stay='echo $$ > \"$HERE/told\"; exec sleep 600'\n"
                                        "rm -f \"$HERE/told\"; mkfifo \"$HERE/told\"\n"
                                        "{ setsid sh -c \"$stay\" || sh -c \"$stay\"; } &\n"
                                        "read started < \"$HERE/told\"; echo $started > \"$HERE/left\"\n";

// From now on, this process and what it starts answer as a kernel without
// seccomp filters does: each try to set one is refused with EINVAL. Only a
// process with the right to set a filter without no-new-privileges (root)
// can, so that the program would still see those rights unchanged.
bool refuseFilters()
{
    sock_filter refuser[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(refuser)), refuser};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// From now on, this process answers as a kernel before Linux 6.9 does: a
// signal sent through a process's handle with any flag (the one that names
// its process group among them) is refused with EINVAL.
bool refuseSignalFlags()
{
    sock_filter refuser[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pidfd_send_signal, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(refuser)), refuser};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

const QString lockName = QStringLiteral("guard.lock");

// The folder the program runs from, which holds the guard's lock; its
// scripts find it as $HERE and leave there what tells the test what they did.
class GuardedRun : public ::testing::Test {
protected:
    // This process's launch, with a shell running the script in its place.
    LaunchRecord shellRunning(const QByteArray& script) const
    {
        std::expected<LaunchRecord, int> launch = recordLaunch(quint32(::getpid()));
        EXPECT_TRUE(launch.has_value());
        launch->executable = "/bin/sh";
        launch->arguments = {"sh", "-c", script};
        launch->environment.append("HERE=" + QFile::encodeName(folder.path()));
        return *launch;
    }

    QString inFolder(const QString& name) const { return folder.filePath(name); }
    pid_t processIn(const QString& name) const { return pid_t(contentOf(inFolder(name)).toLong()); }

    OwnerOnlyLock takeLock() const
    {
        std::expected<OwnerOnlyLock, LockFailure> lock = OwnerOnlyLock::tryLock(folder.path(), lockName);
        EXPECT_TRUE(lock.has_value()) << (lock ? std::string() : lock.error().reason.toStdString());
        return std::move(*lock);
    }
    bool lockIsFree() const { return zentor::test::freeForAnExclusiveHolder(inFolder(lockName)); }

    // Runs the script under a guard, the lock taken for it.
    std::expected<ProgramEnd, int> runLocked(const LaunchRecord& launch, std::chrono::milliseconds limit,
                                             const std::function<void(const ProgramGuard&)>& guarded) const
    {
        const OwnerOnlyLock lock = takeLock();
        return runGuarded(launch, lock, limit, guarded);
    }

    GuardedProgramLeft leftBy(const ProgramGuard& guard, std::chrono::milliseconds bound = 10s) const
    {
        return endGuardedProgram(guard, folder.path(), lockName, bound).left;
    }

    // The guard a starter wrote down, as a file of the folder.
    void writeDown(const ProgramGuard& guard) const
    {
        QFile file(inFolder("guard"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(guard.pid) + ' ' + QByteArray::number(guard.startTime.value_or(0)) + ' '
                   + guard.bootId.value_or(QString()).toUtf8());
    }
    ProgramGuard writtenDown() const
    {
        const QList<QByteArray> fields = contentOf(inFolder("guard")).split(' ');
        return {.pid = fields.value(0).toUInt(),
                .startTime = fields.value(1).toULongLong(),
                .bootId = QString::fromUtf8(fields.value(2))};
    }

    // Runs the script under a guard in a child of its own, which takes the
    // lock and which the script kills (SIGKILL, $STARTER) while the child
    // waits for it.
    void runInAStarterThatTheScriptKills(const QByteArray& script) const
    {
        const LaunchRecord launch = shellRunning(script);
        zentor::support::reportOfChild([&] {
            LaunchRecord starting = launch;
            starting.environment.append("STARTER=" + QByteArray::number(::getpid()));
            runLocked(starting, 600s, [this](const ProgramGuard& guard) { writeDown(guard); });
            return QByteArray("not killed");
        });
    }

    QTemporaryDir folder;
};

} // namespace

// Within the limit, the end is told as it was; the wait lasts as long as the
// program, not as long as the limit.
TEST_F(GuardedRun, AProgramThatEndsWithinTheLimitIsToldAsItEnded)
{
    const struct {
        const char* script;
        int exitCode;
        int signal;
    } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -TERM $$", 0, SIGTERM}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.script);
        const auto started = std::chrono::steady_clock::now();
        const std::expected<ProgramEnd, int> end =
            runLocked(shellRunning(each.script), 600s, [](const ProgramGuard&) {});
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, each.exitCode);
        EXPECT_EQ(end->signal, each.signal);
        EXPECT_FALSE(end->overran);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 300s);
    }
}

// Whether the program ends leaving a child behind or is still running at the
// limit (stopped, its end told as overran), what it started ends with it, and
// so does the guard, which lets the lock go.
TEST_F(GuardedRun, NothingThatTheProgramStartedOutlivesTheRun)
{
    const struct {
        const char* name;
        QByteArray script;
        std::chrono::milliseconds limit;
        int exitCode;
        bool overran;
    } cases[] = {
        {.name = "it ends",
         .script = "sleep 600 & echo $! > \"$HERE/left\"; exit 0",
         .limit = 600s,
         .exitCode = 0,
         .overran = false},
        {.name = "it never ends",
         .script = "sleep 600 & echo $! > \"$HERE/left\"; wait",
         .limit = 500ms,
         .exitCode = 0,
         .overran = true},
        // As a daemon does: neither the program nor anything it starts can.
        {.name = "what it started leaves its group, and it ends",
         .script = aChildLeavesItsGroup + "exit 0",
         .limit = 600s,
         .exitCode = 0,
         .overran = false},
        {.name = "what it started leaves its group, and it fails",
         .script = aChildLeavesItsGroup + "exit 3",
         .limit = 600s,
         .exitCode = 3,
         .overran = false},
        {.name = "what it started leaves its group, and it never ends",
         .script = aChildLeavesItsGroup + "wait",
         .limit = 2s,
         .exitCode = 0,
         .overran = true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ProgramGuard guard;
        const std::expected<ProgramEnd, int> end =
            runLocked(shellRunning(each.script), each.limit, [&guard](const ProgramGuard& given) { guard = given; });

        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->overran, each.overran);
        EXPECT_EQ(end->exitCode, each.exitCode);
        const pid_t left = processIn("left");
        ASSERT_GT(left, 0);
        EXPECT_TRUE(ends(left));
        EXPECT_FALSE(runs(pid_t(guard.pid)));
        EXPECT_TRUE(lockIsFree());
    }
}

// When it is told, the guard leads its group and is the process it says it
// is, in this boot; the program has not started yet.
TEST_F(GuardedRun, TheGuardIsToldBeforeTheProgramStarts)
{
    bool told = false;
    const std::expected<ProgramEnd, int> end =
        runLocked(shellRunning("touch \"$HERE/started\""), 600s, [&](const ProgramGuard& guard) {
            told = true;
            EXPECT_TRUE(runs(pid_t(guard.pid)));
            EXPECT_EQ(::getpgid(pid_t(guard.pid)), pid_t(guard.pid));
            EXPECT_EQ(guard.startTime, processStartTime(guard.pid).value_or(0));
            EXPECT_EQ(guard.bootId, bootId().value_or("no boot"));
            EXPECT_FALSE(QFile::exists(inFolder("started")));
        });
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(told);
    EXPECT_TRUE(QFile::exists(inFolder("started")));
}

// A program that cannot be started gives the system's cause.
TEST_F(GuardedRun, WhatCannotStartGivesTheSystemsCause)
{
    LaunchRecord launch = shellRunning("touch \"$HERE/started\"");
    launch.executable = "/nonexistent/program";
    const std::expected<ProgramEnd, int> end = runLocked(launch, 600s, [](const ProgramGuard&) {});
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error(), ENOENT);
    EXPECT_FALSE(QFile::exists(inFolder("started")));
}

// A starter killed while it waits leaves nothing running: its guard ends the
// group at once, and a later run finds nothing to end. A signal that reaches
// the guard too, as one sent to every process of the program's name does,
// does not end it before its group.
TEST_F(GuardedRun, AKilledStarterLeavesNothingRunning)
{
    const struct {
        const char* name;
        QByteArray script;
    } cases[] = {
        {.name = "the starter killed", .script = "sleep 600 & echo $! > \"$HERE/left\"; kill -KILL $STARTER; wait"},
        {.name = "the guard sent SIGTERM first",
         .script = "sleep 600 & echo $! > \"$HERE/left\"; kill -TERM $PPID; kill -KILL $STARTER; wait"},
        {.name = "the guard sent SIGINT first",
         .script = "sleep 600 & echo $! > \"$HERE/left\"; kill -INT $PPID; kill -KILL $STARTER; wait"},
        {.name = "what it started leaves its group", .script = aChildLeavesItsGroup + "kill -KILL $STARTER; wait"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        runInAStarterThatTheScriptKills(each.script);

        const pid_t left = processIn("left");
        ASSERT_GT(left, 0);
        EXPECT_TRUE(ends(left));
        EXPECT_TRUE(ends(pid_t(writtenDown().pid)));
        EXPECT_TRUE(lockIsFree());
        EXPECT_EQ(leftBy(writtenDown()), GuardedProgramLeft::Nothing);
    }
}

// A guard that could not end its group when its starter was killed (it was
// stopped then) still holds the lock: a later run ends the group, and the
// lock goes with the guard; also on a kernel that cannot signal a group
// through the guard's handle, where the group's number serves.
TEST_F(GuardedRun, ALaterRunEndsWhatAGuardLeftRunning)
{
    const struct {
        const char* name;
        QByteArray started;
        bool olderKernel;
    } cases[] = {
        {.name = "a child", .started = "sleep 600 & echo $! > \"$HERE/left\"\n", .olderKernel = false},
        {.name = "a child that leaves its group", .started = aChildLeavesItsGroup, .olderKernel = false},
        {.name = "a child, an older kernel", .started = "sleep 600 & echo $! > \"$HERE/left\"\n", .olderKernel = true},
        {.name = "a child that leaves its group, an older kernel",
         .started = aChildLeavesItsGroup,
         .olderKernel = true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        runInAStarterThatTheScriptKills(each.started + "kill -STOP $PPID; kill -KILL $STARTER; wait");
        const pid_t left = processIn("left");
        ASSERT_GT(left, 0);
        ASSERT_TRUE(runs(left));
        ASSERT_FALSE(lockIsFree());

        const QByteArray found = zentor::support::reportOfChild([&] {
            if (each.olderKernel && !refuseSignalFlags())
                return "cannot refuse the flag: " + QByteArray(std::strerror(errno));
            return QByteArray::number(int(leftBy(writtenDown())));
        });
        EXPECT_EQ(found.toStdString(), std::to_string(int(GuardedProgramLeft::Ended)));
        EXPECT_TRUE(ends(left));
        EXPECT_TRUE(lockIsFree());
    }
}

// Run by root, the program keeps its rights to gain privileges (a
// set-user-ID program it starts gets them), whether or not the kernel can
// keep what it starts in its group; where it cannot, the run goes on as
// ever, and the program's own child still ends with the run.
TEST_F(GuardedRun, WhatTheKernelCannotConfineStillRunsAndEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root sets a seccomp filter without no-new-privileges";
    const struct {
        const char* name;
        bool filtersRefused;
    } cases[] = {{.name = "filters set", .filtersRefused = false}, {.name = "no filters", .filtersRefused = true}};
    const LaunchRecord launch = shellRunning("grep NoNewPrivs /proc/self/status > \"$HERE/privileges\"\n"
                                             "sleep 600 & echo $! > \"$HERE/left\"; exit 0");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QByteArray report = zentor::support::reportOfChild([&] {
            if (each.filtersRefused && !refuseFilters())
                return "cannot refuse filters: " + QByteArray(std::strerror(errno));
            const std::expected<ProgramEnd, int> end = runLocked(launch, 600s, [](const ProgramGuard&) {});
            return end ? "exit status " + QByteArray::number(end->exitCode) : QByteArray(std::strerror(end.error()));
        });

        EXPECT_EQ(report.toStdString(), "exit status 0");
        EXPECT_EQ(contentOf(inFolder("privileges")).toStdString(), "NoNewPrivs:\t0");
        const pid_t left = processIn("left");
        ASSERT_GT(left, 0);
        EXPECT_TRUE(ends(left));
    }
}

// A process that leads a group of its own, as the guard did, with one
// process of its group left behind, as the program is; it has ended (a
// zombie, not reaped yet) or still runs, as asked. Ends both in the end.
class LedGroup {
public:
    explicit LedGroup(bool leaderEnds)
    {
        int told[2];
        EXPECT_EQ(::pipe(told), 0);
        leader = ::fork();
        if (leader == 0) {
            ::setsid();
            const pid_t member = ::fork();
            if (member == 0) {
                ::execl("/bin/sleep", "sleep", "600", nullptr);
                ::_exit(127);
            }
            (void)!::write(told[1], &member, sizeof member);
            if (leaderEnds)
                ::_exit(0);
            ::execl("/bin/sleep", "sleep", "600", nullptr);
            ::_exit(127);
        }
        ::close(told[1]);
        EXPECT_EQ(::read(told[0], &member, sizeof member), ssize_t(sizeof member));
        ::close(told[0]);
        if (leaderEnds) {
            siginfo_t info{};
            EXPECT_EQ(::waitid(P_PID, id_t(leader), &info, WEXITED | WNOWAIT), 0);
        }
    }
    ~LedGroup()
    {
        ::kill(member, SIGKILL);
        ::kill(leader, SIGKILL);
        ::waitpid(leader, nullptr, 0);
    }
    LedGroup(const LedGroup&) = delete;
    LedGroup& operator=(const LedGroup&) = delete;

    // The leader as a guard is written down, started when it did or not.
    ProgramGuard asGuard(quint64 startShift = 0) const
    {
        return {.pid = quint32(leader),
                .startTime = processStartTime(quint32(leader)).value_or(0) + startShift,
                .bootId = bootId().value_or(QString())};
    }
    // Reaps the leader that has ended, as its parent does.
    void reapLeader() { ::waitpid(leader, nullptr, 0); }

    pid_t leader = 0;
    pid_t member = 0;
};

// How the guard's lock stands when a later run looks.
enum class Lock { Free, Held, OpenToOthers };

// Nothing is signalled unless the kernel shows that the process with the
// id is the guard written down, and the guard's lock is held: not a process
// that started at another time or in another boot, nor one whose start was
// not written down, nor a zombie; nor while the lock's folder is open to
// others, whose word on it counts for nothing, nor while the lock is free.
// Where it is, the guard is gone, and so is its group once a process that
// started anew has its id. What may be left is told, never ended.
TEST_F(GuardedRun, NothingUnprovenIsSignalled)
{
    const auto shifted = [](quint64 shift) {
        return [shift](const LedGroup& group) { return group.asGuard(shift); };
    };
    const struct {
        const char* name;
        bool leaderEnds;
        Lock lock;
        std::function<ProgramGuard(const LedGroup&)> written;
        GuardedProgramLeft left;
    } cases[] = {
        {.name = "another start",
         .leaderEnds = false,
         .lock = Lock::Held,
         .written = shifted(1),
         .left = GuardedProgramLeft::Unproven},
        {.name = "another boot",
         .leaderEnds = false,
         .lock = Lock::Held,
         .written =
             [](const LedGroup& group) {
                 ProgramGuard guard = group.asGuard();
                 guard.bootId = "another boot";
                 return guard;
             },
         .left = GuardedProgramLeft::Unproven},
        {.name = "no start written down",
         .leaderEnds = false,
         .lock = Lock::Held,
         .written =
             [](const LedGroup& group) {
                 ProgramGuard guard = group.asGuard();
                 guard.startTime.reset();
                 return guard;
             },
         .left = GuardedProgramLeft::Unproven},
        {.name = "no boot written down, as by an earlier version",
         .leaderEnds = false,
         .lock = Lock::Free,
         .written =
             [](const LedGroup& group) {
                 ProgramGuard guard = group.asGuard();
                 guard.bootId.reset();
                 return guard;
             },
         .left = GuardedProgramLeft::Unproven},
        {.name = "the guard a zombie, the lock held",
         .leaderEnds = true,
         .lock = Lock::Held,
         .written = shifted(0),
         .left = GuardedProgramLeft::Unproven},
        {.name = "the guard a zombie, the lock free",
         .leaderEnds = true,
         .lock = Lock::Free,
         .written = shifted(0),
         .left = GuardedProgramLeft::Unproven},
        {.name = "the lock's folder open to others",
         .leaderEnds = false,
         .lock = Lock::OpenToOthers,
         .written = shifted(0),
         .left = GuardedProgramLeft::Unproven},
        // Its lock file made anew under it, by its owner.
        {.name = "the guard itself, the lock free",
         .leaderEnds = false,
         .lock = Lock::Free,
         .written = shifted(0),
         .left = GuardedProgramLeft::Unproven},
        {.name = "another process with the id, the lock free",
         .leaderEnds = false,
         .lock = Lock::Free,
         .written = shifted(1),
         .left = GuardedProgramLeft::Nothing},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const LedGroup group(each.leaderEnds);
        std::optional<OwnerOnlyLock> held;
        if (each.lock == Lock::Held)
            held = takeLock();
        if (each.lock == Lock::OpenToOthers)
            QFile::setPermissions(folder.path(), QFile::Permissions(0x7777));

        const GuardedProgramFound found = endGuardedProgram(each.written(group), folder.path(), lockName, 1s);
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        EXPECT_EQ(found.left, each.left);
        EXPECT_EQ(found.why.isEmpty(), each.left == GuardedProgramLeft::Nothing) << found.why.toStdString();
        EXPECT_TRUE(runs(group.member));
        EXPECT_TRUE(each.leaderEnds || runs(group.leader));
    }
}

// Once the group's last process is gone, its id names nothing: nothing is
// left, whatever was written down.
TEST_F(GuardedRun, AnIdThatNamesNothingLeavesNothing)
{
    LedGroup group(true);
    const ProgramGuard guard = group.asGuard();
    group.reapLeader();
    EXPECT_EQ(leftBy(guard, 1s), GuardedProgramLeft::Unproven);
    ::kill(group.member, SIGKILL);
    ASSERT_TRUE(ends(group.member));
    EXPECT_EQ(leftBy(guard, 1s), GuardedProgramLeft::Nothing);
}

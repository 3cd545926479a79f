#include "platform/guarded_run.h"

#include "child_report.h"
#include "lock_probe.h"
#include "platform/process.h"
#include "platform/process_status.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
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

// The folder the program runs from; its scripts find it as $HERE and leave
// there what tells the test what they did.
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

    // The guard a starter wrote down, as a file of the folder.
    void writeDown(const ProgramGuard& guard) const
    {
        QFile file(inFolder("guard"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(guard.pid) + ' ' + QByteArray::number(guard.startTime.value_or(0)));
    }
    ProgramGuard writtenDown() const
    {
        const QList<QByteArray> fields = contentOf(inFolder("guard")).split(' ');
        return {fields.value(0).toUInt(), fields.value(1).toULongLong(), folder.path()};
    }

    // Runs the script under a guard in a child of its own, which the script
    // kills (SIGKILL, $STARTER) while the child waits for it.
    void runInAStarterThatTheScriptKills(const QByteArray& script) const
    {
        const LaunchRecord launch = shellRunning(script);
        zentor::support::reportOfChild([&] {
            LaunchRecord starting = launch;
            starting.environment.append("STARTER=" + QByteArray::number(::getpid()));
            runGuarded(starting, folder.path(), 600s, [this](const ProgramGuard& guard) { writeDown(guard); });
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
            runGuarded(shellRunning(each.script), folder.path(), 600s, [](const ProgramGuard&) {});
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, each.exitCode);
        EXPECT_EQ(end->signal, each.signal);
        EXPECT_FALSE(end->overran);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 300s);
    }
}

// Whether the program ends leaving a child behind or is still running at the
// limit (stopped, its end told as overran), what it started ends with it, and
// so does the guard, which lets the folder go.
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
        const std::expected<ProgramEnd, int> end = runGuarded(
            shellRunning(each.script), folder.path(), each.limit, [&guard](const ProgramGuard& given) { guard = given; });

        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->overran, each.overran);
        EXPECT_EQ(end->exitCode, each.exitCode);
        const pid_t left = processIn("left");
        ASSERT_GT(left, 0);
        EXPECT_TRUE(ends(left));
        EXPECT_FALSE(runs(pid_t(guard.pid)));
        EXPECT_TRUE(zentor::test::freeForAnExclusiveHolder(folder.path()));
    }
}

// When it is told, the guard holds the folder, and it is the process it says
// it is; the program has not started yet.
TEST_F(GuardedRun, TheGuardHoldsTheFolderBeforeTheProgramStarts)
{
    bool told = false;
    const std::expected<ProgramEnd, int> end =
        runGuarded(shellRunning("touch \"$HERE/started\""), folder.path(), 600s, [&](const ProgramGuard& guard) {
            told = true;
            EXPECT_EQ(guard.folder, folder.path());
            EXPECT_TRUE(runs(pid_t(guard.pid)));
            EXPECT_EQ(guard.startTime, processStartTime(guard.pid).value_or(0));
            EXPECT_FALSE(zentor::test::freeForAnExclusiveHolder(folder.path()));
            EXPECT_FALSE(QFile::exists(inFolder("started")));
        });
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(told);
    EXPECT_TRUE(QFile::exists(inFolder("started")));
}

// A program that cannot be started, or a folder that cannot be held, gives
// the system's cause; nothing starts in a folder that is not held.
TEST_F(GuardedRun, WhatCannotStartGivesTheSystemsCause)
{
    const struct {
        const char* name;
        QByteArray executable;
        QString folder;
        bool guarded;
    } cases[] = {
        {.name = "no program", .executable = "/nonexistent/program", .folder = folder.path(), .guarded = true},
        {.name = "no folder", .executable = "/bin/sh", .folder = folder.filePath("missing"), .guarded = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LaunchRecord launch = shellRunning("touch \"$HERE/started\"");
        launch.executable = each.executable;
        bool guarded = false;
        const std::expected<ProgramEnd, int> end =
            runGuarded(launch, each.folder, 600s, [&guarded](const ProgramGuard&) { guarded = true; });
        ASSERT_FALSE(end.has_value());
        EXPECT_EQ(end.error(), ENOENT);
        EXPECT_EQ(guarded, each.guarded);
        EXPECT_FALSE(QFile::exists(inFolder("started")));
    }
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
        EXPECT_EQ(endGuardedProgram(writtenDown(), 10s), GuardedProgramLeft::Nothing);
    }
}

// A guard that could not end its group when its starter was killed (it was
// stopped then) still holds the folder: a later run ends the group. What the
// program started may hold the folder too, and lets it go a moment after
// the guard has ended (each case a few times over, as that moment varies).
TEST_F(GuardedRun, ALaterRunEndsWhatAGuardLeftRunning)
{
    const struct {
        const char* name;
        QByteArray started;
    } cases[] = {
        {.name = "a child", .started = "sleep 600 & echo $! > \"$HERE/left\"\n"},
        {.name = "children that hold the folder",
         .started = "for each in 1 2 3 4 5 6 7 8; do flock -s \"$HERE\" sleep 600 & done\n"
                    "flock -s \"$HERE\" sleep 600 & echo $! > \"$HERE/left\"\n"},
        {.name = "a child that leaves its group", .started = aChildLeavesItsGroup},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        for (int time = 0; time < 5; ++time) {
            runInAStarterThatTheScriptKills(
                each.started + "kill -STOP $PPID; kill -KILL $STARTER; wait");
            const pid_t left = processIn("left");
            ASSERT_GT(left, 0);
            ASSERT_TRUE(runs(left));

            EXPECT_EQ(endGuardedProgram(writtenDown(), 10s), GuardedProgramLeft::Ended);
            EXPECT_TRUE(ends(left));
            EXPECT_TRUE(zentor::test::freeForAnExclusiveHolder(folder.path()));
        }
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
            const std::expected<ProgramEnd, int> end = runGuarded(launch, folder.path(), 600s, [](const ProgramGuard&) {});
            return end ? "exit status " + QByteArray::number(end->exitCode) : QByteArray(std::strerror(end.error()));
        });

        EXPECT_EQ(report.toStdString(), "exit status 0");
        EXPECT_EQ(contentOf(inFolder("privileges")).toStdString(), "NoNewPrivs:\t0");
        const pid_t left = processIn("left");
        ASSERT_GT(left, 0);
        EXPECT_TRUE(ends(left));
    }
}

// A guard killed together with its starter leaves what its program started
// running in its group: the folder is not taken from under it, and nothing
// is signalled, until the group is gone.
TEST_F(GuardedRun, WhatOutlivedItsGuardKeepsTheFolder)
{
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t guard = ::fork();
    ASSERT_GE(guard, 0);
    if (guard == 0) {
        ::setsid();
        const pid_t left = ::fork();
        if (left == 0) {
            ::execl("/bin/sleep", "sleep", "600", nullptr);
            ::_exit(127);
        }
        (void)!::write(told[1], &left, sizeof left);
        ::_exit(0);
    }
    ::close(told[1]);
    pid_t left = 0;
    ASSERT_EQ(::read(told[0], &left, sizeof left), ssize_t(sizeof left));
    ::close(told[0]);
    const quint64 guardStart = processStartTime(quint32(guard)).value_or(0);
    ASSERT_EQ(::waitpid(guard, nullptr, 0), guard);

    EXPECT_EQ(endGuardedProgram({quint32(guard), guardStart, folder.path()}, 1s), GuardedProgramLeft::Outlived);
    EXPECT_TRUE(runs(left));

    ::kill(left, SIGKILL);
    ASSERT_TRUE(ends(left));
    EXPECT_EQ(endGuardedProgram({quint32(guard), guardStart, folder.path()}, 1s), GuardedProgramLeft::Nothing);
}

// The id written down may name another process by now: it is never
// signalled, whether or not something holds the folder.
TEST_F(GuardedRun, ALaterRunLeavesAnotherProcessAlone)
{
    // Leads a group of its own, as the guard did: a signal to the group would reach it.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::setsid();
        ::execl("/bin/sleep", "sleep", "600", nullptr);
        ::_exit(127);
    }
    const quint64 otherStart = processStartTime(quint32(other)).value_or(0);
    const struct {
        const char* name;
        bool folderHeld;
        quint64 startTime;
        GuardedProgramLeft left;
    } cases[] = {
        {.name = "the folder free, another start", .folderHeld = false, .startTime = otherStart + 1,
         .left = GuardedProgramLeft::Nothing},
        // As a guard killed before it could end its group: what runs there may run from the folder.
        {.name = "the folder free, the same start", .folderHeld = false, .startTime = otherStart,
         .left = GuardedProgramLeft::Outlived},
        {.name = "the folder held, another start", .folderHeld = true, .startTime = otherStart + 1,
         .left = GuardedProgramLeft::StillRunning},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const int held = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (each.folderHeld) {
            ASSERT_EQ(::flock(held, LOCK_SH), 0);
        }
        EXPECT_EQ(endGuardedProgram({quint32(other), each.startTime, folder.path()}, 1s), each.left);
        ::close(held);
        EXPECT_TRUE(runs(other));
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);

    // Gone and reaped: its id names no process.
    EXPECT_EQ(endGuardedProgram({quint32(other), otherStart, folder.path()}, 1s), GuardedProgramLeft::Nothing);
}

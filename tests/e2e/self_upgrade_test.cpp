#include "e2e_support.h"
#include "private_mounts.h"
#include "self_installation.h"

#include "platform/process.h"
#include "platform/process_status.h"
#include "registry/package_registry.h"
#include "registry/registry_helpers.h"
#include "runner/interactive_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace zentor::support {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SelfUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (PackageRepository::developmentKey().isEmpty())
            GTEST_SKIP() << "a release key is embedded";
    }

    SelfInstallation self;
};

TEST_F(SelfUpgrade, InstallsTheNewVersionBesideTheOldAndAsksTheFrontEndToRepeatTheCommand)
{
    self.installSelf("1.0.0");
    self.publishSelf("2.0.0");
    const RunResult result = self.run({"--format", "json", "self-upgrade"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    EXPECT_EQ(jsonProgress(result), "20 40 60 80 100");
    QVector<QJsonObject> others;
    for (const QJsonObject& message : jsonMessages(result.standardOutput)) {
        if (message["method"] != "progress")
            others << message;
    }
    const auto pair = [](const QString& first) {
        return QJsonObject{{"method", "comment-pair"}, {"data", QJsonObject{{"first", first}, {"second", "zentor"}}}};
    };
    EXPECT_EQ(others, QVector<QJsonObject>({pair("Downloaded"), pair("Validated"), pair("Unpacked"), pair("Installed"),
                                            QJsonObject{{"method", "command-repeat-request"}, {"data", QJsonObject()}},
                                            jsonComment("Removed temporary files.")}))
        << result.standardOutput.toStdString();

    EXPECT_EQ(self.installedVersions(), QStringList("2.0.0"));
    EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-2.0.0");
    EXPECT_TRUE(QFile(self.program()).permissions() & QFile::ExeOwner);
    EXPECT_EQ(contentOf(self.program()), programBytes());
    // The old folder goes later, by a scheduled task; the temporary files now.
    EXPECT_TRUE(QFileInfo::exists(self.installDir() + "/zentor-1.0.0/zentor"));
    const QStringList scheduled = self.tasks();
    ASSERT_EQ(scheduled.size(), 1);
    EXPECT_TRUE(scheduled[0].contains(self.installDir() + "/zentor-1.0.0")) << scheduled[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(self.installDir() + "/tmp/download"));
}

// Whatever brought the program in, its new version is there for the same
// reason: a pushed program stays removable when the push is withdrawn.
TEST_F(SelfUpgrade, TheNewVersionKeepsTheInstalledVersionsReason)
{
    using types::InstallEventSource;
    for (const InstallEventSource reason : {InstallEventSource::ManualInstallation,
                                            InstallEventSource::DependencyInstallation,
                                            InstallEventSource::RepositoryPush}) {
        SCOPED_TRACE(types::installEventSourceToString(reason).toStdString());
        SelfInstallation fresh;
        fresh.installSelf("1.0.0", reason);
        fresh.publishSelf("2.0.0");
        const RunResult result = fresh.run({"--format", "json", "self-upgrade"});
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_EQ(fresh.installedVersions(), QStringList("2.0.0"));
        EXPECT_EQ(fresh.installedReason(), reason);
    }
}

// A text front end cannot repeat the command: the new program is started,
// through the link, with the same arguments.
TEST_F(SelfUpgrade, StartsTheNewProgramForATextFrontEnd)
{
    self.installSelf("1.0.0");
    // The new version's program tells what it was started with, then ends.
    self.publish(SelfInstallation::selfPackage(
        "2.0.0", SelfInstallation::programScript(
                     "printf '%s\\n' \"$@\" > \"$STARTED_WITH.part\" && mv \"$STARTED_WITH.part\" \"$STARTED_WITH\"\n")));
    const QString startedWith = self.runner.workingDirectory() + "/started-with";
    const RunResult result = self.run({"--format", "plain", "self-upgrade"}, {{"STARTED_WITH", startedWith}});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.endsWith("Removed temporary files.\nProgress: 100%\n"))
        << result.standardOutput.toStdString();
    ASSERT_TRUE(waitForFile(startedWith));
    EXPECT_EQ(contentOf(startedWith), "--installdir\n" + self.installDir().toUtf8() + "\n--format\nplain\nself-upgrade\n");
    EXPECT_EQ(self.installedVersions(), QStringList("2.0.0"));
}

// The new program gets the command line as it was given, a repository URL
// with its login included; the log line that says so, which other users may
// read, shows the URL without the login, whatever its shape.
TEST_F(SelfUpgrade, TheRepeatedCommandLineIsLoggedWithoutItsLogin)
{
    self.installSelf("1.0.0");
    self.publish(SelfInstallation::selfPackage(
        "2.0.0", SelfInstallation::programScript(
                     "printf '%s\\n' \"$@\" > \"$STARTED_WITH.part\" && mv \"$STARTED_WITH.part\" \"$STARTED_WITH\"\n")));
    QUrl withLogin(self.repository.url());
    withLogin.setUserName("alice");
    withLogin.setPassword("secret");
    const QString startedWith = self.runner.workingDirectory() + "/started-with";
    // Settings that the run does not know, in shapes of a login that a URL
    // reader takes for one, are repeated too.
    QStringList shapes;
    for (const QString at : {"%2540", "\uFE6B", "%u0040"})
        shapes << "-c" << "Unknown=http://alice:secret" + at + "127.0.0.1/";
    const RunResult result = self.run(QStringList{"-c", "LoggingRules=*.debug=true", "-c",
                                                  "RepositoryUrl=" + withLogin.toString()}
                                          + shapes + QStringList{"--format", "plain", "self-upgrade"},
                                      {{"STARTED_WITH", startedWith}});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    ASSERT_TRUE(waitForFile(startedWith));
    EXPECT_TRUE(contentOf(startedWith).contains("RepositoryUrl=" + withLogin.toString().toUtf8()));
    const QDir logs(applicationDataDirectory(self.runner) + "/logs");
    QByteArray logged;
    for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files))
        logged += contentOf(logs.filePath(name));
    EXPECT_TRUE(logged.contains("Repeating upgrade operation invocation:")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("secret") || logged.contains("alice")) << logged.toStdString();
}

// The bytes of the program, marked as built for another machine: a program
// of a format that this one cannot start.
QByteArray programOfAnotherMachine()
{
    QByteArray bytes = programBytes();
    constexpr int machineField = 18;
    constexpr char x86_64 = 62;
    constexpr char aarch64 = char(183);
    bytes[machineField] = bytes[machineField] == x86_64 ? aarch64 : x86_64;
    bytes[machineField + 1] = 0;
    return bytes;
}

// A new program that cannot take over (it cannot be started, or it does not
// answer --version as the program does) is known before the links change:
// the run fails with the system's cause, the installed version keeps its
// links, folder and registration, nothing is scheduled, and the next
// self-upgrade, of a new version that starts, goes ahead.
TEST_F(SelfUpgrade, ANewProgramThatCannotTakeOverLeavesTheInstalledVersion)
{
    self.installSelf("1.0.0");
    const struct {
        const char* name;
        QByteArray program;
        QString why;
    } cases[] = {
        {.name = "a text file", .program = "not a program\n", .why = "it cannot be started: Exec format error"},
        {.name = "a program of another machine",
         .program = programOfAnotherMachine(),
         .why = "it cannot be started: Exec format error"},
        {.name = "a script whose interpreter is missing",
         .program = "#!/nonexistent/interpreter\n",
         .why = "it cannot be started: No such file or directory"},
        {.name = "a program that fails --version",
         .program = "#!/bin/sh\nexit 3\n",
         .why = "it ends with exit status 3 when started with --version"},
        {.name = "a program that a signal ends",
         .program = "#!/bin/sh\nkill -SEGV $$\n",
         .why = "started with --version, it was ended by signal 11 (Segmentation fault)"},
        // It would hold the run for good; it is stopped, with the program
        // it waits for (named in the file $SLEEPER).
        {.name = "a program that never answers",
         .program = "#!/bin/sh\nsleep 100000 &\necho $! > \"$SLEEPER\"\nwait\n",
         .why = "started with --version, it had not ended after 30 seconds, and was stopped"},
    };
    const QString sleeper = self.runner.workingDirectory() + "/sleeper";
    int version = 1;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QString offered = QString("2.0.%1").arg(version++);
        self.publish(SelfInstallation::selfPackage(offered, each.program));
        const Snapshot before = self.snapshot();

        const RunResult result = self.run({"--format", "json", "self-upgrade"}, {{"SLEEPER", sleeper}});

        EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
        EXPECT_EQ(jsonWarnings(result), QStringList("Failed to install: the new program \"" + self.installDir()
                                                    + "/zentor-" + offered + "/zentor\" cannot take over: " + each.why
                                                    + "."))
            << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardError.contains("cannot take over")) << result.standardError.toStdString();
        EXPECT_EQ(differences(before, self.snapshot()), QStringList());
        EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-1.0.0");
        EXPECT_EQ(self.installedVersions(), QStringList("1.0.0"));
        EXPECT_TRUE(self.tasks().isEmpty());
        EXPECT_EQ(self.run({"self-upgrade", "--help"}).exitCode, 0);
        if (QFileInfo::exists(sleeper)) {
            const qint64 started = contentOf(sleeper).trimmed().toLongLong();
            ASSERT_GT(started, 0);
            std::expected<platform::ProcessHandle, int> left = platform::ProcessHandle::open(quint32(started));
            using Wait = platform::ProcessHandle::WaitResult;
            EXPECT_TRUE(!left || left->waitForExit(std::chrono::seconds(10)) == Wait::Exited);
            QFile::remove(sleeper);
        }
    }

    self.publishSelf("3.0.0");
    const RunResult fixed = self.run({"--format", "json", "self-upgrade"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.standardOutput.toStdString();
    EXPECT_EQ(self.installedVersions(), QStringList("3.0.0"));
    EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-3.0.0");
}

// Where /proc is not mounted, this process cannot be read to start the new
// program alike: every front end is told so, with /proc named, and the
// installed version stays.
TEST_F(SelfUpgrade, WithoutProcEveryFrontEndIsToldThatProcCannotBeRead)
{
    if (!ZentorRunner::runsWithoutProc())
        GTEST_SKIP() << "a sanitizer build cannot run where /proc is not mounted";
    if (const QString why = PrivateMounts::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    self.installSelf("1.0.0");
    self.publishSelf("2.0.0");
    const QString why = "Failed to install: the new program \"" + self.installDir()
                        + "/zentor-2.0.0/zentor\" cannot take over: this process cannot be read from /proc to start "
                          "it alike (No such file or directory).";
    for (const QString format : {"json", "plain"}) {
        SCOPED_TRACE(format.toStdString());
        const RunResult result = self.installation.run(
            {"--format", format, "self-upgrade"}, PrivateMounts().withoutProc().options({.program = self.program()}));
        EXPECT_EQ(result.exitCode, 1);
        if (format == "json")
            EXPECT_EQ(jsonWarnings(result), QStringList(why)) << result.standardOutput.toStdString();
        else
            EXPECT_TRUE(result.standardOutput.contains("Warning: " + why + "\n")) << result.standardOutput.toStdString();
        EXPECT_EQ(self.installedVersions(), QStringList("1.0.0"));
        EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-1.0.0");
    }
}

// A new program that never answers --version: it starts a child that leaves
// its process group where it can, as a daemon does, and runs on either way,
// then a child that it waits for. It writes down its guard ($PPID) and then
// its child, as $WAITING says, so that a test finds them.
const QByteArray neverAnswers = "#!/bin/sh\n"
                                "stay='echo > \"$WAITING.away\"; exec sleep 100000'\n"
                                "rm -f \"$WAITING.away\"; mkfifo \"$WAITING.away\"\n"
                                "{ setsid sh -c \"$stay\" || sh -c \"$stay\"; } &\n"
                                "read away < \"$WAITING.away\"\n"
                                "sleep 100000 &\n"
                                "echo $PPID > \"$WAITING.guard\"\n"
                                "echo $! > \"$WAITING.part\" && mv \"$WAITING.part\" \"$WAITING\"\n"
                                "wait\n";

// A self-upgrade to a new program that never answers, cut short while it
// waits for the answer: sent the signal (to its process group, as a
// terminal sends Ctrl-C, or to itself), the guard of the new program first
// stopped (SIGSTOP) when asked, so that it cannot end what it guards.
struct CutShort {
    int signal;
    bool toGroup;
    bool guardStopped;
};

class KilledSelfUpgrade : public SelfUpgrade {
protected:
    void SetUp() override
    {
#ifndef ZENTOR_STOP_POINTS
        GTEST_SKIP() << "the program has no stop points in this build";
#endif
        SelfUpgrade::SetUp();
        if (IsSkipped())
            return;
        self.installSelf("1.0.0");
        self.publish(SelfInstallation::selfPackage("2.0.0", neverAnswers));
        before = self.snapshot();
    }

    // What a run cut short started: the variable that every process of it
    // carries, and the guard of the new program.
    struct Started {
        QByteArray mark;
        pid_t guard;
    };

    // The run, cut short as said.
    Started runCutShort(const CutShort& how) const
    {
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString waiting = self.runner.workingDirectory() + "/waiting";
        const auto running = self.runner.start(self.installation.at({"--format", "json", "self-upgrade"}),
                                               {.environment = {{"STRAY_MARK", mark}, {"WAITING", waiting}},
                                                .program = self.program(),
                                                .processGroupOfItsOwn = true});
        EXPECT_TRUE(waitForFile(waiting));
        const pid_t guard = pid_t(contentOf(waiting + ".guard").trimmed().toLong());
        if (how.guardStopped) {
            EXPECT_EQ(::kill(guard, SIGSTOP), 0);
        }
        const pid_t zentor = pid_t(running->processId());
        EXPECT_EQ(::kill(how.toGroup ? -zentor : zentor, how.signal), 0);
        const RunResult result = running->finish();
        EXPECT_TRUE(result.crashed) << result.standardOutput.toStdString();
        QFile::remove(waiting);
        return {"STRAY_MARK=" + mark.toUtf8(), guard};
    }

    // Whether nothing carrying the mark runs, or soon will not: a killed
    // process takes a moment to end.
    static bool noneRunsSoon(const QByteArray& mark)
    {
        return QTest::qWaitFor([&mark] { return runningWithVariable(mark).isEmpty(); }, 10'000);
    }

    // The processes that carry the mark, for a failure's message.
    static std::string runningNow(const QByteArray& mark)
    {
        QStringList processes;
        for (const qint64 process : runningWithVariable(mark))
            processes.append(QString::number(process));
        return "running: " + processes.join(' ').toStdString();
    }

    // The installed version whole, as it was, and the new version's folder
    // gone with its install.
    void expectTheInstalledVersionAlone() const
    {
        EXPECT_EQ(self.installedVersions(), QStringList("1.0.0"));
        EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-1.0.0");
        EXPECT_FALSE(QFileInfo::exists(self.installDir() + "/zentor-2.0.0"));
        EXPECT_EQ(self.run({"self-upgrade", "--help"}).exitCode, 0);
    }

    // As if the guard's id had gone to another process since: the guard
    // written down started at another time.
    void shiftTheRecordedGuardsStart() const
    {
        auto registry = registry::PackageRegistry::open(self.installDir() + "/zentor.registry");
        ASSERT_TRUE(registry);
        const auto table = registry->registryMetaTable();
        const auto guardRow = registry::rowsWhere(registry::column::metaKey, registry::meta::programCheckGuardKey);
        std::vector<registry::RegistryMetaRow> rows = table.select(guardRow);
        ASSERT_EQ(rows.size(), 1U);
        QJsonObject guard = QJsonDocument::fromJson(rows[0].meta_value.toUtf8()).object();
        guard["startTime"] = QString::number(guard["startTime"].toString().toULongLong() + 1);
        rows[0].meta_value = QString::fromUtf8(QJsonDocument(guard).toJson(QJsonDocument::Compact));
        ASSERT_EQ(table.update(rows[0], guardRow), 1);
    }

    Snapshot before;
};

class KilledWhileTheNewProgramAnswers : public KilledSelfUpgrade, public ::testing::WithParamInterface<CutShort> {};

// However the run is cut short, nothing of the new program it started runs
// on: not the program, not what it started, nor its guard; a guard that was
// stopped then, and what it guards, wait for the next check, which ends them
// before it undoes the new version's install and removes its folder.
TEST_P(KilledWhileTheNewProgramAnswers, LeavesNothingOfItRunning)
{
    const CutShort how = GetParam();
    const QByteArray mark = runCutShort(how).mark;
    if (how.guardStopped) {
        EXPECT_FALSE(runningWithVariable(mark).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(self.installDir() + "/zentor-2.0.0/zentor"));
    } else {
        EXPECT_TRUE(noneRunsSoon(mark)) << runningNow(mark);
    }

    const RunResult check = self.run({"check"});

    EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
    EXPECT_EQ(check.standardOutput, "Warning: Interrupted run undone: zentor.\nRepairMode: None\n");
    EXPECT_TRUE(noneRunsSoon(mark)) << runningNow(mark);
    expectTheInstalledVersionAlone();
}

INSTANTIATE_TEST_SUITE_P(
    SelfUpgrade, KilledWhileTheNewProgramAnswers,
    ::testing::Values(CutShort{.signal = SIGKILL, .toGroup = false, .guardStopped = false},
                      CutShort{.signal = SIGKILL, .toGroup = true, .guardStopped = false},
                      CutShort{.signal = SIGINT, .toGroup = true, .guardStopped = false},
                      CutShort{.signal = SIGTERM, .toGroup = false, .guardStopped = false},
                      CutShort{.signal = SIGTERM, .toGroup = true, .guardStopped = false},
                      CutShort{.signal = SIGKILL, .toGroup = false, .guardStopped = true}),
    [](const ::testing::TestParamInfo<CutShort>& info) {
        return std::string(sigabbrev_np(info.param.signal)) + (info.param.toGroup ? "ToItsGroup" : "ToItself")
               + (info.param.guardStopped ? "WithItsGuardStopped" : "");
    });

// The next self-upgrade does the same before it goes on: it ends what its
// predecessor's stopped guard left, undoes the new version's install, and
// installs the version now offered.
TEST_F(KilledSelfUpgrade, TheNextRunEndsWhatIsLeftBeforeItGoesOn)
{
    const QByteArray mark = runCutShort({.signal = SIGKILL, .toGroup = false, .guardStopped = true}).mark;
    self.publishSelf("3.0.0");

    const RunResult result = self.run({"--format", "json", "self-upgrade"});

    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(result), QStringList("Interrupted run undone: zentor.")) << result.standardOutput.toStdString();
    EXPECT_TRUE(noneRunsSoon(mark)) << runningNow(mark);
    EXPECT_EQ(self.installedVersions(), QStringList("3.0.0"));
    EXPECT_FALSE(QFileInfo::exists(self.installDir() + "/zentor-2.0.0"));
}

// What the guard of a run cut short left, and what the next check says of it.
struct LeftBehind {
    const char* name;
    // Done to what the run left before the check: the guard written down
    // with another start time, as if its id had gone to another process
    // since, or the guard killed, as "pkill -9 zentor" kills it, which
    // leaves what it guarded running in its group.
    bool startShifted;
    bool guardKilled;
    // Why what may be left is not proven to be the guard's, as the check tells it.
    QString why;
};

void PrintTo(const LeftBehind& left, std::ostream* out)
{
    *out << left.name;
}

class KilledWithItsGuardLeft : public KilledSelfUpgrade, public ::testing::WithParamInterface<LeftBehind> {};

// What cannot be proven to be the guard's is never signalled: the check
// says which process group may still run from the new version's folder and
// how to look at it, and goes on as if the guard were gone: it undoes the
// install. The group runs on until someone ends it.
TEST_P(KilledWithItsGuardLeft, TheCheckTellsWhatMayBeLeftAndGoesOn)
{
    const LeftBehind& left = GetParam();
    const Started started = runCutShort({.signal = SIGKILL, .toGroup = false, .guardStopped = true});
    if (left.startShifted)
        shiftTheRecordedGuardsStart();
    if (left.guardKilled) {
        ASSERT_EQ(::kill(started.guard, SIGKILL), 0);
        ASSERT_TRUE(QTest::qWaitFor([&started] { return !platform::processRuns(quint32(started.guard)); }, 10'000));
    }

    const RunResult check = self.run({"check"});

    const QString group = QString::number(started.guard);
    EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
    EXPECT_EQ(check.standardOutput,
              "Warning: Process group " + group + " may still run what the new program in \"" + self.installDir()
                  + "/zentor-2.0.0\" started when an interrupted self-upgrade checked it; it was left alone, since "
                  + QString(left.why).replace("%1", group) + ". Look at it with \"ps -o pid,user,lstart,args --sid "
                  + group + "\".\nWarning: Interrupted run undone: zentor.\nRepairMode: None\n");
    expectTheInstalledVersionAlone();
    EXPECT_FALSE(runningWithVariable(started.mark).isEmpty());

    ASSERT_EQ(::kill(-started.guard, SIGKILL), 0);
    EXPECT_TRUE(noneRunsSoon(started.mark)) << runningNow(started.mark);
    EXPECT_EQ(self.run({"check"}).standardOutput, "RepairMode: None\n");
}

INSTANTIATE_TEST_SUITE_P(
    SelfUpgrade, KilledWithItsGuardLeft,
    ::testing::Values(LeftBehind{.name = "AnotherStartWrittenDown",
                                 .startShifted = true,
                                 .guardKilled = false,
                                 .why = "process %1 started at another time than the guard did"},
                      LeftBehind{.name = "TheGuardKilled",
                                 .startShifted = false,
                                 .guardKilled = true,
                                 .why = "its guard has ended, and the processes of the group may be another's by now"}),
    [](const ::testing::TestParamInfo<LeftBehind>& info) { return std::string(info.param.name); });

// While a guard that is not proven its run's holds the lock, which only a
// process of the installation's owner can, no new check can be guarded:
// the self-upgrade fails and says so; once the guard is gone, it goes ahead.
TEST_F(KilledSelfUpgrade, ANewCheckWaitsUntilAnUnprovenGuardLetsItsLockGo)
{
    const Started started = runCutShort({.signal = SIGKILL, .toGroup = false, .guardStopped = true});
    shiftTheRecordedGuardsStart();
    self.publishSelf("3.0.0");

    const RunResult refused = self.run({"--format", "json", "self-upgrade"});

    EXPECT_EQ(refused.exitCode, 1) << refused.standardOutput.toStdString();
    const QStringList warnings = jsonWarnings(refused);
    ASSERT_EQ(warnings.size(), 3) << refused.standardOutput.toStdString();
    EXPECT_TRUE(warnings[0].startsWith("Process group " + QString::number(started.guard) + " may still run"));
    EXPECT_EQ(warnings[1], "Interrupted run undone: zentor.");
    EXPECT_EQ(warnings[2], "Failed to install: the new program \"" + self.installDir()
                               + "/zentor-3.0.0/zentor\" cannot take over: it cannot be checked while the guard of "
                                 "an earlier check still holds \""
                               + self.installDir() + "/zentor.guard.lock\".");
    EXPECT_EQ(self.installedVersions(), QStringList("1.0.0"));

    ASSERT_EQ(::kill(-started.guard, SIGKILL), 0);
    EXPECT_TRUE(noneRunsSoon(started.mark)) << runningNow(started.mark);
    const RunResult fixed = self.run({"--format", "json", "self-upgrade"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.standardOutput.toStdString();
    EXPECT_EQ(self.installedVersions(), QStringList("3.0.0"));
}

// A new program that could take over and then cannot be started to repeat
// the command (here, it takes its own right to run away) leaves the command
// unrepeated: the front end is told, with what to do. The new version is in
// place, and the run, which did its part, ends with 0.
TEST_F(SelfUpgrade, TellsTheFrontEndWhenTheNewProgramCannotStart)
{
    self.installSelf("1.0.0");
    self.publish(SelfInstallation::selfPackage("2.0.0", "#!/bin/sh\nchmod a-x \"$0\"\n"));
    const RunResult result = self.run({"--format", "plain", "self-upgrade"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.endsWith("Removed temporary files.\nProgress: 100%\nWarning: Failed to start \""
                                               + self.installDir() + "/zentor/zentor\", the new version's program, to "
                                               "repeat the command. Run the command again.\n"))
        << result.standardOutput.toStdString();
    EXPECT_FALSE(result.standardError.contains("Failed to start")) << result.standardError.toStdString();
    EXPECT_EQ(self.installedVersions(), QStringList("2.0.0"));
}

// The new program repeats the command as a run of its own: it must find the
// installation free of the old run's lock and its temporary files gone, or
// the old run's clean-up would sweep away what the new one downloads. The
// lock is the lock files, and the folders that an earlier version locks.
TEST_F(SelfUpgrade, TheNewProgramFindsTheInstallationFreeAndClean)
{
    self.installSelf("1.0.0");
    self.publish(SelfInstallation::selfPackage(
        "2.0.0", SelfInstallation::programScript(
                 "{ for lock in \"$2/zentor.lock\" \"$2/tmp/zentor.lock\" \"$2\" \"$2/tmp\"; do\n"
                 "    flock -n \"$lock\" true && echo free || echo taken\n"
                 "  done\n"
                 "  [ -e \"$2/tmp/download\" ] && echo download || echo clean; } > \"$STARTED_WITH.part\"\n"
                 "mv \"$STARTED_WITH.part\" \"$STARTED_WITH\"\n")));
    const QString startedWith = self.runner.workingDirectory() + "/started-with";
    const RunResult result = self.run({"--format", "plain", "self-upgrade"}, {{"STARTED_WITH", startedWith}});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    ASSERT_TRUE(waitForFile(startedWith));
    EXPECT_EQ(contentOf(startedWith), "free\nfree\nfree\nfree\nclean\n");
}

// Same, older or a pre-release of the installed version: precedence of
// semantic versions says none is newer, and nothing is touched.
TEST_F(SelfUpgrade, DoesNothingWhenNoNewerVersionIsOffered)
{
    self.installSelf("1.2.0");
    for (const QString offered : {"1.2.0", "1.1.9", "1.2.0-rc.1"}) {
        SCOPED_TRACE(offered.toStdString());
        for (const QString earlier : {"1.2.0", "1.1.9"})
            self.repository.withdraw("zentor", earlier);
        self.publishSelf(offered);
        const Snapshot before = self.snapshot();
        const RunResult result = self.run({"self-upgrade"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput, "Nothing to do, aborting.\n");
        EXPECT_EQ(differences(before, self.snapshot()), QStringList());
        EXPECT_EQ(self.repository.downloads("zentor", offered), 0);
    }
}

// The installed version's links are taken away to make room for the new
// version's; when that cannot be installed, they come back, and the program
// starts where it always did.
TEST_F(SelfUpgrade, AFailedInstallKeepsTheInstalledVersionWhole)
{
    self.installSelf("1.0.0");
    self.publishSelf("2.0.0");
    // A folder where the new program would go.
    ASSERT_TRUE(QDir().mkpath(self.installDir() + "/zentor-2.0.0/zentor/in-the-way"));
    const Snapshot before = self.snapshot();
    const RunResult result = self.run({"--format", "json", "self-upgrade"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(jsonWarnings(result),
              QStringList("Failed to install: \"" + self.installDir() + "/zentor-2.0.0/zentor\" is already there and "
                          "belongs to no installed package (move it away, then run the command again)."))
        << result.standardOutput.toStdString();
    // The clean-up is the fourth step done.
    EXPECT_EQ(jsonProgress(result), "20 40 60 80");
    EXPECT_EQ(differences(before, self.snapshot()), QStringList());
    EXPECT_EQ(self.run({"self-upgrade", "--help"}).exitCode, 0);
}

// Offered as 9.9.9, served as the signed file of 0.5.0: the program does not
// downgrade itself; its link, registration and folder stay as they were, and
// nothing is scheduled for removal. The file is refused before the links of
// the running version are handed over.
TEST_F(SelfUpgrade, InstallsOnlyTheOfferedNewerVersion)
{
    self.installSelf("1.0.0");
    self.repository.publishFile({.name = "zentor", .version = "9.9.9"},
                                buildPackageFile(SelfInstallation::selfPackage("0.5.0")));
    ASSERT_EQ(self.installation.run({"update"}).exitCode, 0);
    const Snapshot before = self.snapshot();

    // A run that gets to the links stops there.
    const LogsFromNowOn logs(self.runner);
    const RunResult result =
        self.run({"--format", "json", "self-upgrade"}, {{"ZENTOR_TEST_STOP_AT", "links-handed-over"}});
    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    const QString mismatch =
        "The package file zentor_9.9.9_any.zentor holds zentor 0.5.0 (any), not the planned zentor 9.9.9 (any).";
    EXPECT_EQ(jsonWarnings(result), QStringList("Failed to install: " + mismatch))
        << result.standardOutput.toStdString();
    // Told by the front end; the log has it once, standard error not again.
    EXPECT_FALSE(result.standardError.contains(mismatch)) << result.standardError.toStdString();
    EXPECT_EQ(logs.text().count(mismatch), 1) << logs.text().toStdString();
    EXPECT_EQ(differences(before, self.snapshot()), QStringList());
    EXPECT_EQ(self.installedVersions(), QStringList("1.0.0"));
    EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-1.0.0");
    EXPECT_EQ(self.tasks(), QStringList());
    EXPECT_EQ(self.run({"self-upgrade", "--help"}).exitCode, 0);
}

// The package manager's own package may bring neither dependencies nor
// actions.
TEST_F(SelfUpgrade, RefusesAPackageManagerThatNeedsMore)
{
    self.installSelf("1.0.0");
    PublishedPackage dependent = SelfInstallation::selfPackage("2.0.0");
    dependent.dependencies = QStringList("lib");
    PublishedPackage acting = SelfInstallation::selfPackage("2.1.0");
    acting.actionsJson = R"([{"action": "debug-message", "text": "hi"}])";
    self.repository.publish({.name = "lib"});
    const struct {
        PublishedPackage package;
        QString reason;
    } cases[] = {{dependent, "Package manager can't depend on other packages."},
                 {acting, "Package manager can't have actions."}};
    for (const auto& [package, reason] : cases) {
        SCOPED_TRACE(package.version.toStdString());
        self.publish(package);
        const Snapshot before = self.snapshot();
        const RunResult result = self.run({"--format", "json", "self-upgrade"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(jsonWarnings(result), QStringList({"Unknown validation error: 'zentor'.", reason}))
            << result.standardOutput.toStdString();
        EXPECT_EQ(differences(before, self.snapshot()), QStringList());
    }
}

// Judged on the copy of each meta file that the installation registers: an
// earlier copy of meta/package or meta/actions.json than the one verified
// brings neither along.
TEST_F(SelfUpgrade, ThePackageManagerIsJudgedOnTheCopiesItRegisters)
{
    self.installSelf("1.0.0");
    PublishedPackage package = SelfInstallation::selfPackage("2.0.0");
    package.actionsJson = R"([{"action": "debug-message", "text": "DECOY action"}])";
    package.editPayload = [addProgram = package.editPayload](test::PayloadBuilder& payload) {
        addProgram(payload);
        const QString properties = "Name: zentor\nVersion: 2.0.0\nArchitecture: any\nTitle[en]: zentor\n"
                                   "Maintainers: Test Maintainer <test@example.com>\nInstalled-Size: "
                                   + QString::number(programBytes().size()) + "\n";
        payload.put("meta/package", (properties + "Depends: lib\n").toUtf8());
        payload.add("meta/package", properties.toUtf8());
        payload.add("meta/actions.json", "[]");
    };
    self.publish(package);

    const RunResult result = self.run({"--format", "json", "self-upgrade"});

    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    ASSERT_EQ(self.installedVersions(), QStringList("2.0.0"));
    auto registry = registry::PackageRegistry::open(self.installDir() + "/zentor.registry");
    ASSERT_TRUE(registry);
    const std::optional<int> id = registry->findNewestPackageId("zentor", registry::PackageFilter::Installed);
    ASSERT_TRUE(id);
    EXPECT_TRUE(registry->loadInstalledPackage(*id)->properties.dependencies.isEmpty());
    EXPECT_EQ(self.snapshot().lines().filter("DECOY").join('\n').toStdString(), "");
}

TEST_F(SelfUpgrade, FailsWithoutAnOfferedVersion)
{
    self.installSelf("1.0.0");
    self.repository.publish({.name = "other"});
    ASSERT_EQ(self.installation.run({"update"}).exitCode, 0);
    const Snapshot before = self.snapshot();
    const RunResult result = self.run({"self-upgrade"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: The following packages are unknown: zentor, aborting.\n");
    EXPECT_EQ(differences(before, self.snapshot()), QStringList());
}

// A registry that an earlier version's update filled may offer versions that
// the package check refuses: the self-upgrade takes the offer that install
// would take, the newest version that the check accepts, and with none newer
// than its own says why.
TEST_F(SelfUpgrade, TakesTheOfferThatInstallTakes)
{
    self.installSelf("1.0.0");
    self.publishSelf("3.0.0");
    storeOfferedVersionAs(self.installDir(), "zentor", "3.0.0", "3.0.0.0");
    const QString refused = refusedOfferWarning("zentor", "3.0.0.0");
    const Snapshot before = self.snapshot();
    const RunResult none = self.run({"--format", "json", "self-upgrade"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(jsonWarnings(none), QStringList({"The following packages are unknown: zentor, aborting.", refused}))
        << none.standardOutput.toStdString();
    EXPECT_EQ(differences(before, self.snapshot()), QStringList());
    EXPECT_EQ(self.repository.downloads("zentor", "3.0.0"), 0);

    self.publishSelf("2.0.0");
    storeOfferedVersionAs(self.installDir(), "zentor", "3.0.0", "3.0.0.0");
    const RunResult upgraded = self.run({"self-upgrade"});
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.standardOutput.toStdString() << upgraded.standardError.toStdString();
    EXPECT_EQ(self.installedVersions(), QStringList("2.0.0"));
    EXPECT_EQ(self.repository.downloads("zentor", "3.0.0"), 0);
}

// A program that is not the installation's package zentor has no installed
// version to upgrade: the run fails after preparing the new one, says why,
// and standard error does not say it again; the installation is as it was.
TEST_F(SelfUpgrade, FailsWhereZentorIsNotInstalled)
{
    self.publishSelf("2.0.0");
    const Snapshot before = self.snapshot();
    const RunResult result = self.installation.run({"--format", "plain", "self-upgrade"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.contains("Warning: Failed to prepare 'zentor' package installation. zentor is "
                                               "not installed in \"" + self.installDir() +
                                               "\": self-upgrade upgrades the installed package zentor.\n"))
        << result.standardOutput.toStdString();
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(differences(before, self.snapshot()), QStringList());
}

// Checking is on unless the option or the environment switches it off; the
// user is told once when it is off.
TEST_F(SelfUpgrade, ChecksTheSignatureUnlessSwitchedOff)
{
    const struct {
        const char* what;
        QStringList options;
        QMap<QString, QString> environment;
        PublishedPackage::Signing signing;
        int exitCode;
        QStringList warnings;
    } cases[] = {
        {.what = "foreign key", .options = {}, .environment = {}, .signing = PublishedPackage::Signing::ForeignKey,
         .exitCode = 1, .warnings = {"Invalid signature: 'zentor'."}},
        {.what = "unsigned", .options = {}, .environment = {}, .signing = PublishedPackage::Signing::Unsigned,
         .exitCode = 1, .warnings = {"Invalid signature: 'zentor'."}},
        {.what = "variable 0", .options = {}, .environment = {{"ZENTOR_NO_SIGNATURE_CHECK", " 0 "}},
         .signing = PublishedPackage::Signing::ForeignKey, .exitCode = 1, .warnings = {"Invalid signature: 'zentor'."}},
        {.what = "option", .options = {"--no-signature-check"}, .environment = {},
         .signing = PublishedPackage::Signing::ForeignKey, .exitCode = 0,
         .warnings = {"signature validation is disabled"}},
        {.what = "variable 1", .options = {}, .environment = {{"ZENTOR_NO_SIGNATURE_CHECK", "1"}},
         .signing = PublishedPackage::Signing::Unsigned, .exitCode = 0,
         .warnings = {"signature validation is disabled"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        SelfInstallation fresh;
        fresh.installSelf("1.0.0");
        PublishedPackage package = SelfInstallation::selfPackage("2.0.0");
        package.signing = each.signing;
        fresh.publish(package);
        const Snapshot before = fresh.snapshot();
        // The JSON front end repeats the command itself: no program is started.
        const RunResult result =
            fresh.run(QStringList{"--format", "json", "self-upgrade"} + each.options, each.environment);
        EXPECT_EQ(result.exitCode, each.exitCode) << result.standardOutput.toStdString();
        EXPECT_EQ(jsonWarnings(result), each.warnings) << result.standardOutput.toStdString();
        EXPECT_EQ(result.standardError.count("Package signature check is disabled."), each.exitCode == 0 ? 1 : 0)
            << result.standardError.toStdString();
        if (each.exitCode == 0) {
            EXPECT_EQ(fresh.installedVersions(), QStringList("2.0.0"));
        } else {
            // Refused before anything was changed, the temporary files gone.
            EXPECT_EQ(differences(before, fresh.snapshot()), QStringList());
        }
    }
}

// An upgrade that finds a newer version of the running program hands the run
// over: only the program is upgraded, and the upgrade's history row holds the
// outcome; run from elsewhere, the program's package is upgraded like any.
TEST_F(SelfUpgrade, AnUpgradeOfTheRunningProgramHandsOver)
{
    // The program came through the repository's push, which still names it.
    self.installSelf("1.0.0", types::InstallEventSource::RepositoryPush);
    self.repository.setPush(1, {"zentor"});
    self.repository.publish({.name = "app", .files = {{"InstallDirectory/app/1.txt", "1"}}});
    ASSERT_EQ(self.installation.run({"update"}).exitCode, 0);
    ASSERT_EQ(self.run({"install", "app"}).exitCode, 0);
    self.repository.publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/2.txt", "2"}}});
    self.publishSelf("2.0.0");

    const RunResult result = self.run({"--format", "json", "--no-signature-check", "upgrade"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    const QVector<QJsonObject> messages = jsonMessages(result.standardOutput);
    EXPECT_TRUE(messages.contains(jsonComment("Varo Package Manager update available, starting self upgrade operation")));
    EXPECT_TRUE(messages.contains(QJsonObject{{"method", "command-repeat-request"}, {"data", QJsonObject()}}));
    EXPECT_EQ(jsonWarnings(result), QStringList{"signature validation is disabled"});
    EXPECT_EQ(self.installedVersions(), QStringList("2.0.0"));
    EXPECT_EQ(self.installedReason(), types::InstallEventSource::RepositoryPush);
    EXPECT_TRUE(QFileInfo::exists(self.installDir() + "/app/1.txt"));
    EXPECT_EQ(self.repository.downloads("app", "2.0.0"), 0);
    const RunResult history = self.installation.run({"history", "--last"});
    EXPECT_TRUE(history.standardOutput.startsWith("upgrade:\n")) << history.standardOutput.toStdString();
    EXPECT_TRUE(history.standardOutput.contains("    result: success\n")) << history.standardOutput.toStdString();

    // The test's own build runs from elsewhere: the upgrade takes the rest.
    const RunResult elsewhere = self.installation.run({"upgrade"});
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.standardOutput.toStdString();
    EXPECT_TRUE(QFileInfo::exists(self.installDir() + "/app/2.txt"));
}

} // namespace
} // namespace zentor::support

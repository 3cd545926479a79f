#include "e2e_support.h"
#include "foreign_locks.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "registry_reader.h"
#include "scratch_database.h"

#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zentor::support {
namespace {

const QString waitingText = "Waiting for another program to release the registry…";

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Whether the file bears the mark of a copy that a later change of the
// registry left behind: a modification time at the epoch.
bool markedOutdated(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && status.st_mtim.tv_sec == 0;
}

// Root's installation, reachable by every local user as an installation
// under /opt is, and another user who reads it and locks what it can.
class AnotherUsersReader : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "the other user's processes can only be started by root";
        openToOtherUsers(installation.installDir());
    }

    QString registry() const { return installPath("zentor.registry"); }
    QString copy() const { return registry() + ".readable"; }
    QStringList liveFiles() const
    {
        return {registry(), registry() + "-wal", registry() + "-shm", registry() + "-journal", registry() + ".bak"};
    }

    // The other user's answers to the commands that only read, against
    // root's: the same, as of root's last run.
    void expectOtherUserToReadAsRootDoes() const
    {
        for (const QStringList& arguments : {QStringList{"search"}, QStringList{"show", "app"}, QStringList{"history"},
                                             QStringList{"get-config", "StderrLogLevel"}}) {
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const RunResult theirs = otherUser.run(installation.at(QStringList{"--format", "plain"} + arguments));
            const RunResult roots = zentor(arguments, "plain");
            EXPECT_EQ(theirs.exitCode, roots.exitCode) << theirs.standardError.toStdString();
            EXPECT_FALSE(theirs.standardOutput.contains("Registry is not available"));
            EXPECT_EQ(theirs.standardOutput, roots.standardOutput);
        }
    }

    // The files of the registry that exist, each private to root, and its
    // copy readable by all.
    void expectRegistryPrivateAndCopyReadable() const
    {
        for (const QString& file : liveFiles()) {
            SCOPED_TRACE(file.toStdString());
            if (QFileInfo::exists(file)) {
                EXPECT_EQ(modeOf(file), 0600u);
            }
        }
        EXPECT_EQ(modeOf(copy()), 0644u);
        EXPECT_FALSE(markedOutdated(copy()));
    }

    // Root's commands that change the registry, in an order in which each
    // does, with app offered at first.
    struct Step {
        const char* name;
        QStringList arguments;
        std::function<void()> before{};
    };
    std::vector<Step> stepsThatChangeTheRegistry()
    {
        return {
            {.name = "install", .arguments = {"install", "app"}},
            {.name = "set-config", .arguments = {"set-config", "StderrLogLevel", "info"}},
            {.name = "update",
             .arguments = {"update"},
             .before = [this] { repository.publish(withTool({.name = "app", .version = "2.0.0"})); }},
            {.name = "upgrade", .arguments = {"upgrade"}},
            {.name = "uninstall", .arguments = {"uninstall", "app"}},
        };
    }

    OtherUserRuns otherUser{runner};
};

// Before each of root's commands that write the registry, the other user
// locks every byte of every file it can open among zentor's own in the
// installation directory, the registry's copy among them; it can open none
// of the registry's own files. (A package's file held open is a program
// that the runs ask about, as they should.)
// Each command goes on at once (no wait is said) and does its work, and
// after each the other user reads what root reads.
TEST_F(AnotherUsersReader, TheirLocksOnWhatTheyCanOpenHoldUpNoneOfRootsRuns)
{
    publish(withTool({.name = "app"}));
    expectRegistryPrivateAndCopyReadable();

    for (const Step& step : stepsThatChangeTheRegistry()) {
        SCOPED_TRACE(step.name);
        if (step.before)
            step.before();
        const RangeLockProbe probe(installation.installDir(), liveFiles());
        ASSERT_TRUE(probe.isHolding());
        EXPECT_TRUE(probe.held().contains(copy())) << probe.held().join(' ').toStdString();
        EXPECT_EQ(probe.busy(), QStringList{});
        for (const QString& file : liveFiles())
            EXPECT_TRUE(probe.closed().contains(file)) << file.toStdString();

        const RunResult result = zentor(step.arguments, "plain");
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_FALSE(result.timedOut);
        EXPECT_FALSE(result.standardOutput.contains(waitingText)) << result.standardOutput.toStdString();
        EXPECT_TRUE(probe.isHolding());
        expectRegistryPrivateAndCopyReadable();
        expectOtherUserToReadAsRootDoes();
    }
    EXPECT_EQ(zentor({"get-config", "StderrLogLevel"}, "plain").standardOutput, "StderrLogLevel: info\n");
    EXPECT_EQ(zentor({"search", "app"}, "plain").exitCode, 0);
    EXPECT_EQ(testing::ScratchDatabase::attach(registry()).scalar("SELECT count(*) FROM packages WHERE type = 'installed';"),
              QVariant(0));
}

// While a run has the registry open, its write-ahead log and the log's index
// stand beside it, private as the registry is: the other user can open
// neither, and its locks on the rest keep the run from nothing.
TEST_F(AnotherUsersReader, CannotOpenTheRegistrysFilesWhileARunHasThemOpen)
{
    publish(withTool({.name = "app", .actionsJson = blockingInstallActions("app")}));
    auto install = start({"install", "app"}, "plain");
    ASSERT_TRUE(waitUntilStarted());
    for (const QString& file : {registry(), registry() + "-wal", registry() + "-shm"}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(modeOf(file), 0600u);
    }
    const RangeLockProbe probe(installation.installDir(), liveFiles());
    ASSERT_TRUE(probe.isHolding());
    for (const QString& file : liveFiles())
        EXPECT_TRUE(probe.closed().contains(file)) << file.toStdString();
    EXPECT_TRUE(probe.held().contains(copy()));

    releaseTool();
    const RunResult installed = install->finish();
    EXPECT_EQ(installed.exitCode, 0) << installed.standardOutput.toStdString();
    EXPECT_FALSE(installed.standardOutput.contains(waitingText));
    expectOtherUserToReadAsRootDoes();
}

// A registry of an older program: readable by all, with a log and index
// that another program keeps open, and no copy. The other user, who may open
// the registry, reads it; root's first run takes the others' rights from
// each of its files and makes the copy, which the other user reads from then
// on.
TEST_F(AnotherUsersReader, RootsFirstRunMakesAnOlderRegistryPrivateAndCopiesIt)
{
    publish(withTool({.name = "app"}));
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    const testing::ScratchDatabase olderProgram = testing::ScratchDatabase::attach(registry());
    olderProgram.exec("PRAGMA journal_mode = WAL;");
    olderProgram.exec("SELECT count(*) FROM packages;");
    ASSERT_TRUE(QFile::remove(copy()));
    for (const QString& file : {registry(), registry() + "-wal", registry() + "-shm"}) {
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }
    const RunResult before = otherUser.run(installation.at({"--format", "plain", "show", "app"}));
    EXPECT_TRUE(before.standardOutput.contains("app")) << before.standardOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy()));

    const RunResult searched = zentor({"search", "app"}, "plain");
    EXPECT_EQ(searched.exitCode, 0) << searched.standardError.toStdString();
    for (const QString& file : {registry(), registry() + "-wal", registry() + "-shm"}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(modeOf(file), 0600u);
    }
    expectRegistryPrivateAndCopyReadable();
    expectOtherUserToReadAsRootDoes();
}

// An earlier version gave the new copy its mode a moment before its name,
// and a run killed between the two left it beside the copy, open to every
// user: the other user holds it locked. A lock on a file that others may
// open proves no copy under way: each of root's runs that changes the
// registry makes its copy all the same, and the other user reads what root
// reads.
TEST_F(AnotherUsersReader, ANewCopyLeftOpenToOthersHoldsUpNoCopy)
{
    publish(withTool({.name = "app"}));
    const QString left = copy() + ".new";
    for (const Step& step : stepsThatChangeTheRegistry()) {
        SCOPED_TRACE(step.name);
        if (step.before)
            step.before();
        writeFile(left, contentOf(copy()));
        ASSERT_EQ(::chmod(QFile::encodeName(left).constData(), 0644), 0);
        const ForeignLocks other({.files = {left}});
        ASSERT_TRUE(other.isHolding());
        ASSERT_EQ(other.held(), QStringList{left});

        const RunResult result = zentor(step.arguments, "plain");

        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_FALSE(result.standardError.contains("readable copy")) << result.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(left));
        expectRegistryPrivateAndCopyReadable();
        expectOtherUserToReadAsRootDoes();
    }
}

// Without a copy (the registry as the older program's run that made it
// private left it), the other user's commands find no registry and say so,
// and why, and leave root's files as they were.
TEST_F(AnotherUsersReader, FindsNoRegistryWithoutACopy)
{
    publish(withTool({.name = "app"}));
    ASSERT_TRUE(QFile::remove(copy()));
    const QByteArray registryBefore = [&] {
        QFile file(registry());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    for (const QStringList& arguments : {QStringList{"search"}, QStringList{"show", "app"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult result = otherUser.run(installation.at(QStringList{"--format", "plain"} + arguments));
        EXPECT_FALSE(result.crashed);
        EXPECT_FALSE(result.timedOut);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.standardOutput.contains("Registry is not available."))
            << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_TRUE(result.standardOutput.contains("holds a registry that cannot be read: Permission denied."))
            << result.standardOutput.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(copy()));
    EXPECT_EQ(modeOf(registry()), 0600u);
    QFile after(registry());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), registryBefore);
}

// A run out of file descriptors that cannot make the registry's readable
// copy says why in the system's words, and blames no other program, which
// none is, where every failure to hold the registry's writers off read
// "Another program writes the database: unable to open database file".
class RunOutOfDescriptors : public PackageCommands {};

TEST_F(RunOutOfDescriptors, SaysWhyItCannotMakeTheReadableCopy)
{
    int told = 0;
    for (int limit = 5; limit <= 24; ++limit) {
        SCOPED_TRACE(limit);
        const RunResult result =
            zentor({"set-config", "LoggingRules", "*.debug=false"}, "plain", {.openFilesLimit = limit});
        const QString& errors = result.standardError;
        EXPECT_FALSE(errors.contains("Another program writes the database")) << errors.toStdString();
        if (errors.contains("unable to open database file")) {
            ++told;
            EXPECT_TRUE(errors.contains("unable to open database file (Too many open files)")) << errors.toStdString();
        }
    }
    EXPECT_GT(told, 0);
}

// For runs killed at the program's named places.
class AnotherUsersReaderOfAKilledRun : public AnotherUsersReader {
protected:
    void SetUp() override
    {
#ifndef ZENTOR_STOP_POINTS
        GTEST_SKIP() << "the program has no stop points in this build";
#endif
        AnotherUsersReader::SetUp();
    }
};

// A run killed after it committed a change leaves the copy as it was before,
// marked as outdated: the other user's check stops, as a change is open that
// only a check that may change the installation puts right. Root's next
// run, which itself changes nothing, makes the copy anew.
TEST_F(AnotherUsersReaderOfAKilledRun, TheNextRootRunRefreshesTheCopyLeftBehind)
{
    publish(withTool({.name = "app"}));
    const QByteArray copyBefore = [&] {
        QFile file(copy());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const RunResult killed = zentor({"install", "app"}, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", "change-committed"}}});
    ASSERT_TRUE(killed.crashed);
    EXPECT_TRUE(markedOutdated(copy()));
    QFile left(copy());
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), copyBefore);
    const RunResult checked = otherUser.run(installation.at({"--format", "plain", "check"}));
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_TRUE(checked.standardOutput.startsWith("Warning: User 65534 may not change the installation in "))
        << checked.standardOutput.toStdString();
    EXPECT_TRUE(checked.standardOutput.endsWith(" A run left changes there open, which only a check that may change "
                                                "the installation puts right.\n"))
        << checked.standardOutput.toStdString();

    const RunResult searched = zentor({"search", "app"}, "plain");
    EXPECT_EQ(searched.exitCode, 0) << searched.standardOutput.toStdString();
    expectRegistryPrivateAndCopyReadable();
    expectOtherUserToReadAsRootDoes();
}

// A new copy is open to root alone until it has the copy's name, and gets
// its mode only then: a run killed between the two leaves the whole new copy
// under its name, owner-only, and nothing of the registry that the other
// user can open and hold locked. Root's next run, whatever it is, makes the
// copy readable again, and the other user reads what root reads.
TEST_F(AnotherUsersReaderOfAKilledRun, AKillAsTheCopyTakesItsNameLeavesNothingTheOtherUserCanHold)
{
    publish(withTool({.name = "app"}));
    const struct {
        const char* name;
        QStringList arguments;
    } nextRuns[] = {
        {.name = "install", .arguments = {"install", "app"}},
        {.name = "update", .arguments = {"update"}},
        {.name = "check", .arguments = {"check"}},
    };
    int round = 0;
    for (const auto& next : nextRuns) {
        SCOPED_TRACE(next.name);
        const QString rules = QString("zentor.round%1.debug=false").arg(++round);
        const RunResult killed = zentor({"set-config", "LoggingRules", rules}, "plain",
                                        {.environment = {{"ZENTOR_TEST_STOP_AT", "replacement-named"}}});
        ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
        EXPECT_EQ(modeOf(copy()), 0600u);
        EXPECT_FALSE(QFileInfo::exists(copy() + ".new"));
        {
            const ForeignLocks other({.trees = {installation.installDir()}});
            ASSERT_TRUE(other.isHolding());
            for (const QString& held : other.held())
                EXPECT_FALSE(QFileInfo(held).fileName().startsWith("zentor.")) << held.toStdString();
            EXPECT_TRUE(other.closed().contains(copy())) << other.closed().join(' ').toStdString();

            const RunResult result = zentor(next.arguments, "plain");

            EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
            EXPECT_FALSE(result.standardError.contains("readable copy")) << result.standardError.toStdString();
        }
        expectRegistryPrivateAndCopyReadable();
        expectOtherUserToReadAsRootDoes();
        const QString stored = zentor({"get-config", "LoggingRules"}, "plain").standardOutput;
        EXPECT_TRUE(stored.contains(rules)) << stored.toStdString();
    }
}

} // namespace
} // namespace zentor::support

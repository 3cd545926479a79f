#include "e2e_support.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "registry_reader.h"
#include "runner/zentor_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace zentor::support {
namespace {

const QString nameAnInstallation = "Name the installation with --installdir, or make one with init.";

// A run of the other user (uid 65534) with its home, data and configuration
// in the folder, which that user owns.
RunResult runAsOtherUserAt(const ZentorRunner& runner, const QString& home, const QStringList& arguments,
                           const QString& relaxedChecks = QString())
{
    const QString id = QString::number(otherUser);
    return runner.run(
        QStringList{"--reuid", id, "--regid", id, "--clear-groups", ZentorRunner::programPath()} + arguments,
        {.environment = {{"HOME", home},
                         {"XDG_DATA_HOME", home + "/data"},
                         {"XDG_CONFIG_HOME", home + "/config"},
                         {"ZENTOR_RELAX_INSTALLDIR_CHECKS", relaxedChecks}},
         .program = "setpriv"});
}

// A command that needs the registry and finds none says which folder it
// looked in and why, after its own words that the registry is not
// available: a mistyped or relative --installdir, a current directory that
// is no installation, a registry that cannot be read. check says so before
// its answer, in the text and the JSON front end.
TEST(RegistryAbsence, NamesTheFolderAndWhy)
{
    ZentorRunner runner;
    QTemporaryDir scratch;
    const QString folder = scratch.filePath("folder");
    const struct {
        const char* what;
        std::function<void()> prepare;
        QStringList arguments;
        QString cause;
    } cases[] = {
        {.what = "a mistyped --installdir",
         .prepare = [] {},
         .arguments = {"--installdir", scratch.filePath("instal")},
         .cause = "\"" + scratch.filePath("instal") + "\" does not exist. " + nameAnInstallation},
        {.what = "a relative --installdir, from the current directory",
         .prepare = [] {},
         .arguments = {"--installdir", "install"},
         .cause = "\"" + folder + "/install\" does not exist. " + nameAnInstallation},
        {.what = "a current directory that holds other files",
         .prepare = [&] { writeFile(folder + "/notes.txt", "x"); },
         .arguments = {},
         .cause = "\"" + folder + "\", the current directory, holds no registry: it is no installation. "
                  + nameAnInstallation},
        {.what = "a damaged registry",
         .prepare = [&] { writeFile(folder + "/zentor.registry", "no database"); },
         .arguments = {},
         .cause = "\"" + folder
                  + "\" holds a registry that cannot be read: Failed to read registry database: file is not a "
                    "database."},
        {.what = "a registry that names no version",
         .prepare =
             [&] {
                 writeFile(folder + "/zentor.registry", "");
                 ASSERT_EQ(QProcess::execute("sqlite3", {folder + "/zentor.registry", "CREATE TABLE t(x);"}), 0);
             },
         .arguments = {},
         .cause = "\"" + folder + "\" holds a registry that cannot be read: Registry is corrupted."},
        {.what = "a folder in the registry's place",
         .prepare = [&] { ASSERT_TRUE(QDir().mkpath(folder + "/zentor.registry")); },
         .arguments = {},
         .cause = "\"" + folder + "\" holds a registry that cannot be read: \"" + folder
                  + "/zentor.registry\" is not a regular file."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        each.prepare();
        const RunOptions inFolder{.workingDirectory = folder};

        const RunResult show = runner.run(each.arguments + QStringList{"show", "x"}, inFolder);
        EXPECT_EQ(show.exitCode, 1);
        EXPECT_EQ(show.standardOutput, "Warning: Registry is not available.\nWarning: " + each.cause + "\n");
        const RunResult shownInJson =
            runner.run(QStringList{"--format", "json"} + each.arguments + QStringList{"show", "x"}, inFolder);
        EXPECT_EQ(jsonWarnings(shownInJson), QStringList({"Registry is not available.", each.cause}));

        const RunResult check = runner.run(each.arguments + QStringList{"check"}, inFolder);
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ(check.standardOutput,
                  "Warning: " + each.cause + "\nRepairMode: Full\nThere are 0 value(s) for Packages:\n");
        const RunResult checkedInJson =
            runner.run(QStringList{"--format", "json"} + each.arguments + QStringList{"check"}, inFolder);
        EXPECT_EQ(jsonWarnings(checkedInJson), QStringList{each.cause});
    }
}

// A folder that cannot be read tells nothing of what it holds: each command
// says so, with the system's cause and what to do, in the text and the JSON
// front end, where it had called the folder empty as an init cut short
// leaves it, or a command that works in its temporary folder had called
// that folder unsafe, or get-config had shown the defaults as its
// settings. init, with reuse-empty too, neither takes it for empty nor
// makes a registry over the one that it could not look for, and
// reset-registry is refused. The cases: the other user's own installation,
// made mode 000 by that user, and root's installation of mode 0700 read by
// the other user. What the registry holds is all there once the folder may
// be read again.
TEST(RegistryAbsence, AFolderThatCannotBeReadIsNotEmpty)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's runs take root to start";
    ZentorRunner runner;
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), otherUser, otherUser), 0);
    openWayFor(home);
    const auto asOtherUser = [&](const QStringList& arguments, const QString& relaxedChecks) {
        return runAsOtherUserAt(runner, home, arguments, relaxedChecks);
    };

    const struct {
        const char* what;
        bool othersOwn;
        mode_t mode;
        QString mend;
    } cases[] = {
        {.what = "own-000",
         .othersOwn = true,
         .mode = 0000,
         .mend = "It is yours: give yourself your rights to it back (chmod u+rwx \"%1\"), then run the command "
                 "again."},
        {.what = "roots-0700",
         .othersOwn = false,
         .mode = 0700,
         .mend = "It belongs to user 0: run the command as that user, or have that user let user 65534 read it."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const QString folder = (each.othersOwn ? home : scratch.path()) + "/" + each.what;
        const auto asOwner = [&](const QStringList& arguments) {
            const QStringList named = QStringList{"--format", "plain", "--installdir", folder} + arguments;
            return each.othersOwn ? asOtherUser(named, "keep-rights") : runner.run(named);
        };
        const RunResult made = asOwner({"init"});
        ASSERT_EQ(made.exitCode, 0) << made.standardOutput.toStdString() << made.standardError.toStdString();
        ASSERT_EQ(asOwner({"set-config", "StderrLogLevel", "info"}).exitCode, 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), each.mode), 0);

        const QString unread = "\"" + folder + "\" cannot be read: Permission denied. " + QString(each.mend).arg(folder);
        const QString unavailable = "Registry is not available.";
        const struct {
            QStringList arguments;
            QString relaxedChecks{};
            QStringList said;
        } commands[] = {
            {.arguments = {"search"},
             .said = {unavailable, "Failed to search the list of available packages.", unread}},
            {.arguments = {"history"}, .said = {unavailable, "Failed to load history.", unread}},
            {.arguments = {"show", "x"}, .said = {unavailable, unread}},
            {.arguments = {"check"}, .said = {unread}},
            {.arguments = {"get-config", "StderrLogLevel"}, .said = {unavailable, unread}},
            {.arguments = {"install", "x"}, .said = {unread}},
            {.arguments = {"init"}, .said = {"Failed to init. Root install directory already exists. " + unread}},
            {.arguments = {"init"}, .relaxedChecks = "reuse-empty", .said = {"Failed to init: " + unread}},
            {.arguments = {"reset-registry"},
             .said = {"User 65534 may not change the installation in \"" + folder + "\": \"" + folder
                      + "\" cannot be written (Permission denied)."}},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE((command.relaxedChecks + " " + command.arguments.join(' ')).toStdString());
            const QStringList named = QStringList{"--installdir", folder} + command.arguments;
            const RunResult text = asOtherUser(QStringList{"--format", "plain"} + named, command.relaxedChecks);
            EXPECT_EQ(text.exitCode, 1);
            EXPECT_EQ(text.standardOutput, "Warning: " + command.said.join("\nWarning: ") + "\n");
            const RunResult json = asOtherUser(QStringList{"--format", "json"} + named, command.relaxedChecks);
            EXPECT_EQ(json.exitCode, 1);
            EXPECT_EQ(jsonWarnings(json), command.said);
        }

        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        EXPECT_EQ(asOwner({"get-config", "StderrLogLevel"}).standardOutput, "StderrLogLevel: info\n");
    }
}

// A folder that its owner may enter but not read (mode 0300) gives up its
// registry by name, so the commands that read answer from it; the ones that
// change the installation cannot open the folder to take its lock, and say
// that it cannot be read and what to do, in the text and the JSON front end,
// where they said "Failed to lock" with no word of how to mend it. Nothing
// is changed.
TEST(RegistryAbsence, AFolderThatCanBeEnteredButNotReadIsNamedByEveryChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's runs take root to start";
    ZentorRunner runner;
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), otherUser, otherUser), 0);
    openWayFor(home);
    const QString folder = home + "/own-0300";
    const auto inFolder = [&](const QString& format, const QStringList& arguments) {
        return runAsOtherUserAt(runner, home, QStringList{"--format", format, "--installdir", folder} + arguments,
                                "keep-rights");
    };
    ASSERT_EQ(inFolder("plain", {"init"}).exitCode, 0);
    ASSERT_EQ(inFolder("plain", {"set-config", "StderrLogLevel", "info"}).exitCode, 0);
    ASSERT_EQ(inFolder("plain", {"set-config", "RepositoryUrl", "file://" + home + "/repository/"}).exitCode, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0300), 0);

    EXPECT_EQ(inFolder("plain", {"get-config", "StderrLogLevel"}).standardOutput, "StderrLogLevel: info\n");
    const QString unread = "\"" + folder + "\" cannot be read: Permission denied. It is yours: give yourself your "
                           "rights to it back (chmod u+rwx \"" + folder + "\"), then run the command again.";
    const QStringList changes[] = {
        {"install", "x"},  {"uninstall", "x"},      {"check"}, {"update"},
        {"reset-registry"}, {"set-config", "StderrLogLevel", "debug"},
    };
    for (const QStringList& arguments : changes) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult text = inFolder("plain", arguments);
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.standardOutput, "Warning: " + unread + "\n");
        const RunResult json = inFolder("json", arguments);
        EXPECT_EQ(json.exitCode, 1);
        EXPECT_EQ(jsonWarnings(json), QStringList{unread});
    }

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(inFolder("plain", {"get-config", "StderrLogLevel"}).standardOutput, "StderrLogLevel: info\n");
}

// An installation below a folder that the user may not enter: that folder
// is the one to mend, and each command names it, where one called the
// installation's temporary folder unsafe and others named no folder.
TEST(RegistryAbsence, AFolderOnTheWayThatLetsNobodyThroughIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's runs take root to start";
    ZentorRunner runner;
    QTemporaryDir scratch;
    openToOtherUsers(scratch.path());
    const QString way = scratch.filePath("way");
    const QString folder = way + "/install";
    ASSERT_EQ(runner.run({"--installdir", folder, "init"}).exitCode, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(way).constData(), 0700), 0);
    const OtherUserRuns otherUser(runner);

    const QString unread = "\"" + way + "\" cannot be read: Permission denied. It belongs to user 0: run the command "
                                        "as that user, or have that user let user 65534 read it.";
    const struct {
        QStringList arguments;
        QStringList said;
    } commands[] = {
        {.arguments = {"search"},
         .said = {"Registry is not available.", "Failed to search the list of available packages.", unread}},
        {.arguments = {"check"}, .said = {unread}},
        {.arguments = {"install", "x"}, .said = {unread}},
        {.arguments = {"init"}, .said = {unread}},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.arguments.join(' ').toStdString());
        const RunResult result = otherUser.run(QStringList{"--format", "json", "--installdir", folder} + command.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(jsonWarnings(result), command.said) << result.standardOutput.toStdString();
    }
}

} // namespace
} // namespace zentor::support

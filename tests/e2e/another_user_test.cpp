// Another local user against root's runs: what that user can open, lock or
// change must not stop a root run or a scheduled task, nor have root run the
// user's code. The other user is a real process of uid 65534.
#include "acl_entries.h"
#include "file_modes.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "package_postponement.h"
#include "task_runner_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace zentor::support {
namespace {

void giveToOtherUser(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), otherUser, otherUser), 0) << path.toStdString();
}

// app 1.0.0 installed and held, 2.0.0 offered, tool offered; root's runs.
class AnotherUser : public PackagePostponement {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process takes root to start";
        PackagePostponement::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "tool", .files = {{"InstallDirectory/tool/tool.txt", "tool 1"}}});
    }

    QString tasksFolder() const { return runner.systemRoot() + "/tasks"; }

    // The other user's home, a folder of its own.
    QString otherHome() const
    {
        const QString home = runner.workingDirectory() + "/other-home";
        QDir().mkpath(home);
        giveToOtherUser(home);
        openWayFor(home);
        return home;
    }

    // A run of the program as the other user, with a home of its own, on
    // root's installation.
    RunResult zentorAsOtherUser(const QStringList& arguments) const
    {
        return zentorAsOtherUserWith(installation.at(QStringList{"--format", "plain"} + arguments));
    }
    // The same with the arguments as they stand, and the variables given.
    RunResult zentorAsOtherUserWith(const QStringList& arguments, QMap<QString, QString> environment = {}) const
    {
        const QString home = otherHome();
        const QString other = QString::number(otherUser);
        environment.insert({{"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_HOME", home + "/config"}});
        return runner.run(
            QStringList{"--reuid", other, "--regid", other, "--clear-groups", ZentorRunner::programPath()} + arguments,
            {.environment = environment, .program = "setpriv"});
    }

    // An installation of the other user's own, in its home, made by its init.
    QString ownInstallation() const { return otherHome() + "/installation"; }
    void initOwnInstallation() const
    {
        const RunResult init =
            zentorAsOtherUserWith({"--format", "plain", "--installdir", ownInstallation(), "init"}, ownRights);
        ASSERT_EQ(init.exitCode, 0) << init.standardOutput.toStdString() << init.standardError.toStdString();
    }
    // A run of the other user's on that installation, in plain text.
    RunResult zentorOnOwnInstallation(const QStringList& arguments) const
    {
        return zentorAsOtherUserWith(QStringList{"--format", "plain", "--installdir", ownInstallation()} + arguments,
                                     ownRights);
    }
    // The same in the format given, with the temporary files (the list
    // that update fetches) in the user's home.
    RunResult zentorOnOwnInstallationIn(const QString& format, const QStringList& arguments) const
    {
        QMap<QString, QString> environment = ownRights;
        environment.insert("TMPDIR", otherHome());
        return zentorAsOtherUserWith(QStringList{"--format", format, "--installdir", ownInstallation()} + arguments,
                                     environment);
    }
    // That installation made, set to the repository, and its list fetched.
    void prepareOwnInstallation() const
    {
        initOwnInstallation();
        ASSERT_EQ(zentorOnOwnInstallationIn("plain", {"set-config", "RepositoryUrl", repository.url()}).exitCode, 0);
        const RunResult update = zentorOnOwnInstallationIn("plain", {"update"});
        ASSERT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    }
    // A folder of root's that the other user may enter but not write.
    QString rootsFolder() const
    {
        const QString folder = runner.workingDirectory() + "/roots";
        QDir().mkpath(folder);
        openWayFor(folder);
        return folder;
    }

    // An installation of a user's own keeps the rights its user gives it.
    const QMap<QString, QString> ownRights{{"ZENTOR_RELAX_INSTALLDIR_CHECKS", "keep-rights"}};
};

// The other user holds an exclusive flock on every folder it can open in
// the installation, its temporary folder and the task store, and would on
// the lock files, but cannot open them: root's runs and the task runner go
// on as if it were not there.
TEST_F(AnotherUser, HoldingEveryFolderItCanOpenStopsNoRunAndNoTask)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    // A pass in the same start runs nothing, and leaves the runner's lock file.
    ASSERT_EQ(runTaskRunner(runner, momentOptions(QDateTime::currentDateTime())).exitCode, 0);
    const QStringList lockFiles{installPath("zentor.lock"), installPath("tmp/zentor.lock"),
                                tasksFolder() + "/.runner.lock"};
    for (const QString& lockFile : lockFiles)
        ASSERT_TRUE(QFileInfo(lockFile).isFile()) << lockFile.toStdString();
    openWayFor(installation.installDir());
    openWayFor(tasksFolder());

    const ForeignLocks flocks({.folders = {installation.installDir(), tasksFolder()}, .files = lockFiles});

    ASSERT_TRUE(flocks.isHolding());
    for (const QString& folder : {installation.installDir(), installPath("tmp"), tasksFolder()})
        EXPECT_TRUE(flocks.held().contains(folder)) << flocks.held().join(' ').toStdString();
    for (const QString& lockFile : lockFiles) {
        EXPECT_TRUE(flocks.closed().contains(lockFile)) << flocks.closed().join(' ').toStdString();
        EXPECT_FALSE(flocks.held().contains(lockFile));
    }

    const RunResult install = zentor({"install", "tool"}, "plain");
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");

    const RunResult continued = runTaskRunner(runner, nextBoot());
    EXPECT_EQ(continued.exitCode, 0) << continued.standardError.toStdString();
    EXPECT_TRUE(continued.standardError.contains("has succeeded and is deleted")) << continued.standardError.toStdString();
    EXPECT_EQ(installed(), (QStringList{"app 2.0.0 ManualInstallation", "tool 1.0.0 ManualInstallation"}));
    EXPECT_TRUE(taskRecords(runner).isEmpty());

    publish({.name = "tool", .version = "2.0.0", .files = {{"InstallDirectory/tool/tool2.txt", "tool 2"}}});
    EXPECT_EQ(zentor({"upgrade"}, "plain").exitCode, 0);
    EXPECT_EQ(zentor({"uninstall", "app"}, "plain").exitCode, 0);
    EXPECT_EQ(installed(), QStringList{"tool 2.0.0 ManualInstallation"});
    EXPECT_TRUE(QFileInfo::exists(installPath("tool/tool2.txt")));
    EXPECT_FALSE(QFileInfo::exists(installPath("app")));
    EXPECT_EQ(temporaryEntries(), QStringList{});
    EXPECT_TRUE(flocks.isHolding());
}

// zentor runs from a folder of the other user's, who could swap the program
// for their own before the task runs it as root: the postponement is refused
// and leaves the installation as it was.
TEST_F(AnotherUser, APostponementOfAProgramItCouldChangeIsRefused)
{
    const QString folder = runner.workingDirectory() + "/users-copy";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/zentor";
    ASSERT_TRUE(QFile::copy(ZentorRunner::programPath(), program));
    giveToOtherUser(folder);

    const RunResult postponed =
        zentor({"upgrade", "--locked-files-action", "postpone"}, "json", {.program = program});

    EXPECT_EQ(postponed.exitCode, 1) << postponed.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(postponed),
              (QStringList{"Refusing to schedule " + program + " to run as the system account: " + folder
                               + " belongs to user 65534",
                           "Failed to schedule delayed Package Manager execution"}))
        << postponed.standardOutput.toStdString();
    EXPECT_TRUE(taskRecords(runner).isEmpty());
    EXPECT_EQ(storedRows("postponed_pkg_operations"), 0);
    EXPECT_EQ(temporaryEntries(), QStringList{});
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(lastRun()["result"], "failure");
}

// A task in the store names a program that the other user could have put
// in place of root's: one of theirs, or root's own in a folder whose access
// control list lets them write (its mode shows the list's mask as the
// group's rights, root's group seemingly). The runner leaves it unrun and
// keeps the task; put back as registered, it runs.
TEST_F(AnotherUser, ATaskWhoseProgramItCouldChangeIsKeptAndNotRun)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    const QJsonObject registered = taskRecords(runner).value(0);
    const QString recordPath = tasksFolder() + "/" + registered["name"].toString();
    const QString ran = runner.workingDirectory() + "/users-program-ran";
    const struct {
        const char* name;
        QString folder;
        std::function<void(const QString& folder, const QString& program)> plant;
        QString why; // the entry that fails, and why
    } cases[] = {
        {.name = "a program of the other user's", .folder = runner.workingDirectory() + "/users-program",
         .plant = [](const QString&, const QString& program) { giveToOtherUser(program); },
         .why = runner.workingDirectory() + "/users-program/zentor belongs to user 65534"},
        {.name = "root's program in a folder whose ACL lets the other user write",
         .folder = runner.workingDirectory() + "/acl-program",
         .plant = [](const QString& folder, const QString&) { addAclEntries(folder, "u:65534:rwx"); },
         .why = runner.workingDirectory() + "/acl-program is writable by user 65534 through its ACL"},
    };
    const QStringList moment = nextBoot();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(QDir().mkpath(test.folder));
        const QString program = test.folder + "/zentor";
        writeFile(program, "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther));
        test.plant(test.folder, program);
        QJsonObject planted = registered;
        const QString registeredProgram = QFileInfo(ZentorRunner::programPath()).canonicalFilePath();
        planted["arguments"] = registered["arguments"].toString().replace(registeredProgram, program);
        ASSERT_NE(planted, registered);
        writeFile(recordPath, QJsonDocument(planted).toJson());

        const RunResult skipped = runTaskRunner(runner, moment);

        EXPECT_EQ(skipped.exitCode, 0) << skipped.standardError.toStdString();
        EXPECT_TRUE(skipped.standardError.contains("is kept and not run: its program may be changed by another user: "
                                                   + test.why))
            << skipped.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ran));
        EXPECT_EQ(taskRecords(runner), QList<QJsonObject>{planted});
        EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    }

    writeFile(recordPath, QJsonDocument(registered).toJson());
    const RunResult continued = runTaskRunner(runner, moment);
    EXPECT_EQ(continued.exitCode, 0) << continued.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
    EXPECT_TRUE(taskRecords(runner).isEmpty());
}

// The other user may not change root's installation: each command that
// would is refused before it does any work, once, with the folder that
// refuses it, after the working directories' own words where the package
// commands have them; an init of a new folder in it, with why the folder
// cannot be made. Nothing is fetched or written; the user's own temporary
// directory changes nothing of that.
TEST_F(AnotherUser, IsToldOnceWhyItMayNotChangeRootsInstallation)
{
    openWayFor(installation.installDir());
    const QString userTemporary = runner.workingDirectory() + "/other-home/tmp";
    ASSERT_EQ(zentorAsOtherUser({"check"}).exitCode, 0);
    const QString refusal = "Warning: User 65534 may not change the installation in \"" + installation.installDir()
                            + "\": \"" + installation.installDir() + "\" cannot be written (Permission denied).\n";
    const QString noAccess = "Warning: Wouldn't be able to access a working directory.\n";
    const struct {
        const char* name;
        QStringList arguments;
        QString told;
    } cases[] = {
        {.name = "update", .arguments = {"update"}, .told = refusal},
        {.name = "install", .arguments = {"install", "tool"}, .told = noAccess + refusal},
        {.name = "uninstall", .arguments = {"uninstall", "app"}, .told = noAccess + refusal},
        {.name = "upgrade", .arguments = {"upgrade"}, .told = noAccess + refusal},
        {.name = "install with its own temporary directory",
         .arguments = {"--tempdir", userTemporary, "install", "tool"}, .told = refusal},
        {.name = "set-config of a registry setting", .arguments = {"set-config", "RepositoryUrl", "http://127.0.0.1:9/"},
         .told = refusal},
        {.name = "reset-registry", .arguments = {"reset-registry"}, .told = refusal},
        {.name = "run-actions", .arguments = {"run-actions", "install", "app"}, .told = refusal},
        {.name = "run-actions of every package", .arguments = {"run-actions", "uninstall", "--all-packages"},
         .told = refusal},
        {.name = "init of a folder in it", .arguments = {"--installdir", installPath("new"), "init"},
         .told = "Warning: Failed to init: failed to create the install dir. \"" + installPath("new")
                 + "\" cannot be made: Permission denied.\n"},
    };
    const QStringList before = everything();
    const qsizetype requests = repository.requests().size();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const RunResult result = zentorAsOtherUser(test.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput.toStdString(), test.told.toStdString());
        EXPECT_EQ(result.standardError.toStdString(), "");
    }
    EXPECT_EQ(repository.requests().size(), requests);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
}

// A temporary directory where a file stands, or below one, is refused with
// that cause, for every user: the other user's run on an installation of its
// own was told that the folder above root's file "cannot be written", as if
// it lacked a right, where a file of its own was named as what it is.
TEST_F(AnotherUser, IsToldThatATemporaryDirectoryIsAFile)
{
    const QString home = otherHome();
    initOwnInstallation();
    const QString rootsFolder = this->rootsFolder();
    writeFile(rootsFolder + "/afile", "root's");
    writeFile(home + "/bfile", "its own");
    giveToOtherUser(home + "/bfile");
    const auto refusal = [](const QString& tempDir, const QString& file) {
        return "Warning: The temporary directory \"" + tempDir + "\" cannot be used: \"" + file
               + "\" is not a folder, aborting.\n";
    };
    const struct {
        const char* name;
        bool asOtherUser;
        QString tempDir;
        QString file;
    } cases[] = {
        {.name = "root's file", .asOtherUser = true, .tempDir = rootsFolder + "/afile", .file = rootsFolder + "/afile"},
        {.name = "below root's file", .asOtherUser = true, .tempDir = rootsFolder + "/afile/tmp",
         .file = rootsFolder + "/afile"},
        {.name = "its own file", .asOtherUser = true, .tempDir = home + "/bfile", .file = home + "/bfile"},
        {.name = "root's run", .asOtherUser = false, .tempDir = rootsFolder + "/afile", .file = rootsFolder + "/afile"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QStringList arguments{"--tempdir", test.tempDir, "install", "tool"};
        const RunResult result = test.asOtherUser ? zentorOnOwnInstallation(arguments) : zentor(arguments, "plain");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput.toStdString(), refusal(test.tempDir, test.file).toStdString());
    }
    EXPECT_EQ(QFileInfo(rootsFolder + "/afile").size(), 6);
    EXPECT_EQ(QDir(rootsFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"afile"});
}

// A temporary directory in a folder of root's, that folder itself or one to
// be made in it, refuses the other user's run on an installation of its own:
// it is named as the temporary directory that cannot be used, not as the
// user's own installation that it may not change.
TEST_F(AnotherUser, IsToldThatItsTemporaryDirectoryCannotBeWritten)
{
    initOwnInstallation();
    const QString rootsFolder = this->rootsFolder();
    const struct {
        const char* name;
        QString tempDir;
        QString refusing;
    } cases[] = {
        {.name = "root's folder", .tempDir = rootsFolder, .refusing = rootsFolder},
        {.name = "to be made in root's folder", .tempDir = rootsFolder + "/new/tmp", .refusing = rootsFolder},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        for (const QString command : {"install", "uninstall"}) {
            const RunResult result = zentorOnOwnInstallation({"--tempdir", test.tempDir, command, "tool"});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.standardOutput.toStdString(),
                      ("Warning: The temporary directory \"" + test.tempDir + "\" cannot be used: \"" + test.refusing
                       + "\" cannot be written (Permission denied), aborting.\n")
                          .toStdString());
        }
    }
    EXPECT_EQ(QDir(rootsFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// The other user may look at root's installation but not change it: it
// cannot take the lock, and its check answers from the registry's copy as
// long as there is nothing to put right (a missing file makes the answer
// "Regular" there too, after the line that says whose repair that is). A
// change that a root run left open, which only a check that may change the
// installation puts right, stops its check with the line that the other
// changing commands give, and nothing changes; root's check then puts it
// right.
TEST_F(AnotherUser, ChecksRootsInstallationWithoutItsLock)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    openWayFor(installation.installDir());
    const RunResult clean = zentorAsOtherUser({"check"});
    EXPECT_EQ(clean.exitCode, 0) << clean.standardError.toStdString();
    EXPECT_EQ(clean.standardOutput, "RepairMode: None\n");

    holder->release();
    ASSERT_TRUE(zentor({"upgrade"}, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", "file-moved:1"}}}).crashed);
    const QStringList before = everything();
    const RunResult interrupted = zentorAsOtherUser({"check"});
    EXPECT_EQ(interrupted.exitCode, 1);
    EXPECT_EQ(interrupted.standardOutput.toStdString(),
              "Warning: User 65534 may not change the installation in \"" + installation.installDir().toStdString()
                  + "\": \"" + installation.installDir().toStdString()
                  + "\" cannot be written (Permission denied). A run left changes there open, which only a check "
                    "that may change the installation puts right.\n");
    EXPECT_EQ(interrupted.standardError.toStdString(), "");
    EXPECT_EQ(everything(), before);

    // The old version's uninstall actions had run: its install actions run again.
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "Warning: Interrupted run undone: app. Interrupted run finished: app.\nRepairMode: None\n");
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(zentorAsOtherUser({"check"}).standardOutput, "RepairMode: None\n");

    ASSERT_TRUE(QFile::remove(installPath("app/app.txt")));
    const RunResult missing = zentorAsOtherUser({"check"});
    EXPECT_EQ(missing.exitCode, 0) << missing.standardError.toStdString();
    EXPECT_EQ(missing.standardOutput.toStdString(),
              "Warning: User 65534 may not change the installation in \"" + installation.installDir().toStdString()
                  + "\": \"" + installation.installDir().toStdString()
                  + "\" cannot be written (Permission denied). What check found calls for a repair, which only a "
                    "user who may change the installation can make.\nRepairMode: Regular\nThere are 1 value(s) for "
                    "Packages:\n- app\n");
}

// The other user's uninstall on an installation of its own, of a package
// whose folder the user has made read-only: the file there cannot be taken
// out. The package goes all the same, as an uninstall that does what it can;
// every front end is told which file stayed and why, the run's history row
// keeps it, and the install that meets the file names the uninstall that left
// it and what to do.
TEST_F(AnotherUser, IsToldOfTheFileItsUninstallLeft)
{
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "another user's runs start through setpriv, which this machine lacks";
    prepareOwnInstallation();
    const QString own = ownInstallation();
    const QString file = own + "/tool/tool.txt";
    const QString left = "Uninstalling tool left \"" + file
                         + "\" in place: Permission denied. No package holds it now; remove it by hand.";
    for (const QString format : {"plain", "json"}) {
        SCOPED_TRACE(format.toStdString());
        const RunResult install = zentorOnOwnInstallationIn("plain", {"install", "tool"});
        ASSERT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
        setMode(own + "/tool", 0555);

        const RunResult uninstall = zentorOnOwnInstallationIn(format, {"uninstall", "tool"});
        EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardError.toStdString();
        if (format == "json") {
            EXPECT_EQ(jsonWarnings(uninstall), QStringList{left}) << uninstall.standardOutput.toStdString();
        } else {
            EXPECT_TRUE(uninstall.standardOutput.contains("Uninstalled: tool\nWarning: " + left + "\n"))
                << uninstall.standardOutput.toStdString();
        }
        EXPECT_EQ(contentOf(file), "tool 1");
        EXPECT_TRUE(zentorOnOwnInstallationIn("plain", {"history", "--last"})
                        .standardOutput.contains("    result: success\n    rebootRequired: false\n    error: " + left
                                                 + "\n"));

        const RunResult met = zentorOnOwnInstallationIn(format, {"install", "tool"});
        EXPECT_EQ(met.exitCode, 1);
        const QString failure = "Failed to install: \"" + file + "\" is already there: the uninstall of tool could not "
                                "take it out (Permission denied), and no package holds it (remove it, then run the "
                                "command again).";
        if (format == "json")
            EXPECT_EQ(jsonInstallFailures(met), QStringList{failure}) << met.standardOutput.toStdString();
        else
            EXPECT_TRUE(met.standardOutput.contains(failure)) << met.standardOutput.toStdString();

        setMode(own + "/tool", 0755);
        ASSERT_TRUE(QFile::remove(file));
    }
}

// The same where the user has taken the right to search the package's
// folder (mode 0600): the system shows neither that the file went nor that it
// is there, and the uninstall tells it as left, with the system's cause; the
// install that meets it once the folder is open again names the uninstall.
TEST_F(AnotherUser, IsToldOfTheFileInAFolderItMayNotSearch)
{
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "another user's runs start through setpriv, which this machine lacks";
    prepareOwnInstallation();
    const QString file = ownInstallation() + "/tool/tool.txt";
    ASSERT_EQ(zentorOnOwnInstallationIn("plain", {"install", "tool"}).exitCode, 0);
    setMode(ownInstallation() + "/tool", 0600);

    const RunResult uninstall = zentorOnOwnInstallationIn("json", {"uninstall", "tool"});

    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardError.toStdString();
    EXPECT_EQ(jsonWarnings(uninstall),
              QStringList("Uninstalling tool left \"" + file
                          + "\" in place: Permission denied. No package holds it now; remove it by hand."))
        << uninstall.standardOutput.toStdString();
    setMode(ownInstallation() + "/tool", 0755);
    EXPECT_EQ(contentOf(file), "tool 1");
    const RunResult met = zentorOnOwnInstallationIn("plain", {"install", "tool"});
    EXPECT_EQ(met.exitCode, 1);
    EXPECT_TRUE(met.standardOutput.contains("Failed to install: \"" + file + "\" is already there: the uninstall of "
                                            "tool could not take it out (Permission denied)"))
        << met.standardOutput.toStdString();
}

} // namespace
} // namespace zentor::support

// Package commands where /proc is not mounted (a chroot, a minimal
// container), and moves that the system refuses.
#include "package_commands.h"
#include "private_mounts.h"
#include "registry/registry_database.h"
#include "registry_reader.h"
#include "scratch_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zentor::support {
namespace {

class PackagesInPrivateMounts : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        if (const QString why = PrivateMounts::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }

    // The command run where /proc is empty, with what else the mounts hold.
    RunResult withoutProc(const QStringList& arguments, PrivateMounts mounts = {}) const
    {
        return zentor(arguments, "plain", mounts.withoutProc().options());
    }

    QString metadataPath(const QString& relative) const
    {
        return runner.systemRoot() + "/DeviceMetadataStore/" + relative;
    }
};

class PackagesWithoutProc : public PackagesInPrivateMounts {
protected:
    void SetUp() override
    {
        if (!ZentorRunner::runsWithoutProc())
            GTEST_SKIP() << "a sanitizer build cannot run where /proc is not mounted";
        PackagesInPrivateMounts::SetUp();
    }
};

std::string shown(const RunResult& result)
{
    return (result.standardOutput + result.standardError).toStdString();
}

TEST_F(PackagesWithoutProc, InstallUpgradeUninstallAndCheckWork)
{
    publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib 1"}}});
    publish({.name = "app",
             .dependencies = {"lib"},
             .files = {{"InstallDirectory/app/bin/app.txt", "app 1"}, {"WindowsDevicesMetadata/app/app.xml", "meta 1"}},
             .symlinks = {{"InstallDirectory/app/current", "bin"}}});

    RunResult result = withoutProc({"install", "app"});
    ASSERT_EQ(result.exitCode, 0) << shown(result);
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}));
    EXPECT_EQ(contentOf(installPath("app/current/app.txt")), "app 1");
    EXPECT_TRUE(QFileInfo(installPath("app/current")).isSymLink());
    EXPECT_EQ(contentOf(metadataPath("app/app.xml")), "meta 1");
    EXPECT_EQ(withoutProc({"check"}).standardOutput, "RepairMode: None\n");

    publish({.name = "app",
             .version = "2.0.0",
             .dependencies = {"lib"},
             .files = {{"InstallDirectory/app/bin/app2.txt", "app 2"}},
             .symlinks = {{"InstallDirectory/app/current", "bin"}}});
    // The files it replaces may be in use: the run tells each front end that
    // it could not look, and why.
    const QString notLookedFor = "The programs that hold the files cannot be looked for: the system shows no "
                                 "processes here (/proc: No such file or directory). The files are changed whoever "
                                 "holds them.";
    result = withoutProc({"upgrade"});
    ASSERT_EQ(result.exitCode, 0) << shown(result);
    EXPECT_TRUE(result.standardOutput.contains("Warning: " + notLookedFor + "\n")) << shown(result);
    EXPECT_FALSE(result.standardError.contains(notLookedFor)) << shown(result);
    EXPECT_EQ(installed(), (QStringList{"app 2.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}));
    EXPECT_FALSE(QFileInfo::exists(installPath("app/bin/app.txt")));
    EXPECT_FALSE(QFileInfo::exists(metadataPath("app")));
    EXPECT_EQ(contentOf(installPath("app/current/app2.txt")), "app 2");

    result = zentor({"uninstall", "app"}, "json", PrivateMounts().withoutProc().options());
    ASSERT_EQ(result.exitCode, 0) << shown(result);
    EXPECT_EQ(jsonWarnings(result), QStringList{notLookedFor}) << shown(result);
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 DependencyInstallation"});
    EXPECT_FALSE(QFileInfo(installPath("app")).exists() || QFileInfo(installPath("app")).isSymLink());
    EXPECT_EQ(withoutProc({"check"}).standardOutput, "RepairMode: None\n");
    EXPECT_EQ(temporaryEntries(), QStringList{});
}

TEST_F(PackagesWithoutProc, AnInstallKilledAtAMoveIsUndoneByCheck)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    publish({.name = "app",
             .files = {{"InstallDirectory/app/a/one.txt", "1"}, {"InstallDirectory/app/b/two.txt", "2"}},
             .symlinks = {{"InstallDirectory/app/current", "a"}}});

    EXPECT_TRUE(
        zentor({"install", "app"}, "json", PrivateMounts().withoutProc().options(stoppingAt("file-moved:1"))).crashed);

    EXPECT_EQ(withoutProc({"check"}).standardOutput, "Warning: Interrupted run undone: app.\nRepairMode: None\n");
    EXPECT_FALSE(QFileInfo::exists(installPath("app")));
    const RunResult again = withoutProc({"install", "app"});
    EXPECT_EQ(again.exitCode, 0) << shown(again);
    EXPECT_EQ(contentOf(installPath("app/current/one.txt")), "1");
}

// The system's own words follow the message; what the package made on the
// way (here in the device-metadata store, whose files move all the same) goes.
TEST_F(PackagesInPrivateMounts, AnInstallThatCannotMoveAFileSaysWhyAndTakesAwayTheFoldersItMade)
{
    const struct {
        const char* label;
        QString file; // below the installation, in its read-only folder "shared"
    } cases[] = {
        {.label = "into the folder", .file = "shared/app.txt"},
        {.label = "into a folder to be made there", .file = "shared/new/app.txt"},
    };
    ASSERT_TRUE(QDir().mkpath(installPath("shared")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        publish({.name = "app",
                 .files = {{"InstallDirectory/" + c.file, "app"}, {"WindowsDevicesMetadata/made/deeper/app.xml", "x"}}});

        const RunResult result = withoutProc({"install", "app"}, PrivateMounts().readOnly(installPath("shared")));

        EXPECT_EQ(result.exitCode, 1) << shown(result);
            EXPECT_TRUE(result.standardOutput.contains(
            QString("could not be moved to \"%1\": Read-only file system.").arg(installPath(c.file))))
            << shown(result);
        EXPECT_EQ(installed(), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(metadataPath("made")));
        EXPECT_EQ(QDir(installPath("shared")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        EXPECT_EQ(temporaryEntries(), QStringList{});
    }
}

TEST_F(PackagesInPrivateMounts, AnUpgradeThatCannotMoveAnOldFileOutSaysWhyAndKeepsTheOldVersion)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});

    const RunResult result = withoutProc({"upgrade"}, PrivateMounts().readOnly(installPath("app")));

    EXPECT_EQ(result.exitCode, 1) << shown(result);
    EXPECT_TRUE(result.standardOutput.contains(
        QString("\"%1\" could not be moved out: Read-only file system.").arg(installPath("app/app.txt"))))
        << shown(result);
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(contentOf(installPath("app/app.txt")), "app 1");
    EXPECT_FALSE(QFileInfo::exists(installPath("app/app2.txt")));
}

// An installation on a read-only mount is read as it stands: each command
// that reads it answers as it does where the installation may be written,
// check among them, and each command that would change it says that the
// folder cannot be written and why, in the text and the JSON front end, and
// changes nothing. Where a run cut short left a change open, check says that
// only a check that may write puts it right, and one that may then does.
TEST_F(PackagesInPrivateMounts, AnInstallationOnAReadOnlyMountIsReadAndLeftAsItIs)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    ASSERT_EQ(zentor({"set-config", "StderrLogLevel", "info"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app.txt", "app 2"}}});
    const RunOptions readOnly = PrivateMounts().readOnly(installation.installDir()).options();
    const Snapshot before = snapshot();

    for (const QStringList& reading :
         {QStringList{"search", "app"}, QStringList{"search", "--installed"}, QStringList{"history"},
          QStringList{"show", "--files", "app"}, QStringList{"get-config", "StderrLogLevel"},
          QStringList{"calculate", "upgrade"}, QStringList{"check"}}) {
        SCOPED_TRACE(reading.join(' ').toStdString());
        for (const QString format : {"plain", "json"}) {
            const RunResult writable = zentor(reading, format);
            ASSERT_EQ(writable.exitCode, 0) << writable.standardOutput.toStdString();
            const RunResult read = zentor(reading, format, readOnly);
            EXPECT_EQ(read.exitCode, 0);
            EXPECT_EQ(read.standardOutput, writable.standardOutput);
        }
    }
    EXPECT_EQ(zentor({"check"}, "plain", readOnly).standardOutput, "RepairMode: None\n");

    const QString folder = installation.installDir();
    const QString refusal = "User 0 may not change the installation in \"" + folder + "\": \"" + folder
                            + "\" cannot be written (Read-only file system).";
    for (const QStringList& changing :
         {QStringList{"upgrade"}, QStringList{"uninstall", "app"}, QStringList{"set-config", "StderrLogLevel", "debug"},
          QStringList{"reset-registry"}, QStringList{"run-actions", "install", "app"}, QStringList{"update"}}) {
        SCOPED_TRACE(changing.join(' ').toStdString());
        const RunResult text = zentor(changing, "plain", readOnly);
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.standardOutput, "Warning: " + refusal + "\n");
        const RunResult json = zentor(changing, "json", readOnly);
        EXPECT_EQ(json.exitCode, 1);
        EXPECT_EQ(jsonWarnings(json), QStringList{refusal});
    }
    EXPECT_EQ(differences(before, snapshot()), QStringList());

#ifdef ZENTOR_STOP_POINTS
    ASSERT_TRUE(zentor({"uninstall", "app"}, "json", stoppingAt("file-moved:1")).crashed);
    const RunResult cutShort = zentor({"check"}, "plain", readOnly);
    EXPECT_EQ(cutShort.exitCode, 1);
    EXPECT_EQ(cutShort.standardOutput, "Warning: " + refusal
                                           + " A run left changes there open, which only a check that may change "
                                             "the installation puts right.\n");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "Warning: Interrupted run undone: app. Interrupted run finished: app.\nRepairMode: None\n");
    EXPECT_EQ(contentOf(installPath("app/app.txt")), "app 1");
#endif
}

// A check where the installation cannot be written answers what it found,
// and where that calls for a repair, says first that only a user who may
// change the installation can make it, where it answered as if the repair
// were its user's to make.
TEST_F(PackagesInPrivateMounts, ACheckThatCannotWriteSaysWhoseRepairItCallsFor)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    ASSERT_TRUE(QFile::remove(installPath("app/app.txt")));
    const RunOptions readOnly = PrivateMounts().readOnly(installation.installDir()).options();
    const QString folder = installation.installDir();
    const QString refused = "User 0 may not change the installation in \"" + folder + "\": \"" + folder
                            + "\" cannot be written (Read-only file system). What check found calls for a repair, "
                              "which only a user who may change the installation can make.";
    const QString answer = "RepairMode: Regular\nThere are 1 value(s) for Packages:\n- app\n";

    const RunResult text = zentor({"check"}, "plain", readOnly);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.standardOutput, "Warning: " + refused + "\n" + answer);
    EXPECT_EQ(jsonWarnings(zentor({"check"}, "json", readOnly)), QStringList{refused});
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, answer);
}

// A registry that an earlier version wrote is brought up to date as a run
// opens it. Where the run may not write it (a read-only mount; another
// user, through its copy) that is done in memory: the commands that read it
// answer as they do once it is up to date on disk, say nothing of what they
// could not write, and its file stays as it was. They said that the folder
// held a registry that could not be read, and check answered "RepairMode:
// Full"; one of the current version without the lookup indexes and columns
// that later programs add was read with a warning of each on standard error.
TEST(EarlierVersionsRegistry, IsReadWhereItCannotBeWrittenAndLeftAsItIs)
{
    if (const QString why = PrivateMounts::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ZentorRunner runner;
    const OtherUserRuns otherUser(runner);
    const int current = *registry::targetDatabaseVersion();
    for (const int version : {current - 1, current}) {
        SCOPED_TRACE(version);
        const testing::ScratchRegistry earlier;
        earlier.buildAtVersion(version);
        // As a run of the earlier version left it: in write-ahead logging.
        earlier.raw().exec("PRAGMA journal_mode = WAL;");
        earlier.raw().exec("INSERT INTO settings VALUES ('StderrLogLevel', 'info');");
        const QString folder = earlier.directory();
        const QString registry = earlier.path();
        // An earlier version's copy, the registry itself closed to other users.
        ASSERT_TRUE(QFile::copy(registry, registry + ".readable"));
        ASSERT_TRUE(QFile::setPermissions(registry + ".readable",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        ASSERT_TRUE(QFile::setPermissions(registry, QFile::ReadOwner | QFile::WriteOwner));
        openToOtherUsers(folder);
        const QByteArray written = earlier.bytes();

        const QList<QStringList> reading{{"get-config", "StderrLogLevel"}, {"search"}, {"history"}, {"check"}};
        // Each command's status and output.
        const auto answers = [&](const RunOptions& options) {
            QStringList answered;
            for (const QStringList& command : reading) {
                const RunResult result =
                    runner.run(QStringList{"--format", "plain", "--installdir", folder} + command, options);
                EXPECT_EQ(result.standardError, "") << command.join(' ').toStdString();
                answered << QString::number(result.exitCode) + " " + result.standardOutput;
            }
            return answered;
        };
        const QStringList readOnlyAnswers = answers(PrivateMounts().readOnly(folder).options());
        EXPECT_EQ(readOnlyAnswers.first(), "0 StderrLogLevel: info\n");
        const RunResult throughTheCopy =
            otherUser.run({"--format", "plain", "--installdir", folder, "get-config", "StderrLogLevel"});
        EXPECT_EQ(throughTheCopy.standardOutput, "StderrLogLevel: info\n");
        EXPECT_EQ(throughTheCopy.standardError, "");
        EXPECT_EQ(earlier.bytes(), written);

        EXPECT_EQ(readOnlyAnswers, answers({}));
        EXPECT_EQ(earlier.raw().scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")->toInt(),
                  current);
    }
}

} // namespace
} // namespace zentor::support

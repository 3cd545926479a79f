#include "package_postponement.h"

#include "qt_printers.h"
#include "scratch_database.h"

#include <QFile>
#include <QFileInfo>

namespace zentor::support {
namespace {

// What a postponed run keeps comes back to its continued run as it was: the
// front end's restart command word for word, and the version each prepared
// package must be.
class PostponedContinuation : public PackagePostponement {
protected:
    // A front end that writes the arguments it was started with, one a line.
    QString recordingFrontEnd() const
    {
        const QString path = toolFolder() + "/front";
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QByteArray startedWith(const QString& frontEnd) const
    {
        if (!waitForFile(frontEnd + ".args"))
            return {};
        QFile file(frontEnd + ".args");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void execInRegistry(const QString& statement) const
    {
        testing::ScratchDatabase::attach(installPath("zentor.registry")).exec(statement);
    }
};

TEST_F(PostponedContinuation, RestartsTheFrontEndWithItsArgumentsExactly)
{
    const QString frontEnd = recordingFrontEnd();
    const QString restartUi = frontEnd + " --title \"Varo; safe mode\" \";\"";
    const RunResult postponed = zentor({"upgrade", "--locked-files-action", "postpone", "--restart-ui", restartUi});
    ASSERT_EQ(postponed.exitCode, 0) << postponed.standardOutput.toStdString();
    holder->release();

    const RunResult continued = zentor({"continue-postponed"});
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
    EXPECT_EQ(startedWith(frontEnd), "--title\nVaro; safe mode\n;\n");
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
}

// A postponed operation that a program without the exact words and the plan
// stored still continues: the words as that program split them, the package
// held to its name.
TEST_F(PostponedContinuation, ARowOfAProgramThatKeptLessStillContinues)
{
    const QString frontEnd = recordingFrontEnd();
    ASSERT_EQ(zentor({"upgrade", "--locked-files-action", "postpone", "--restart-ui", frontEnd + " \"a;b\""}).exitCode, 0);
    holder->release();
    execInRegistry("UPDATE postponed_pkg_operations SET restart_frontend_args = NULL");
    execInRegistry("UPDATE postponed_pkg_to_install SET planned_version = NULL, planned_architecture = NULL");

    const RunResult continued = zentor({"continue-postponed"});
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
    EXPECT_EQ(startedWith(frontEnd), "a\nb\n");
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
}

// The prepared file is held to the version planned before the postponement:
// another signed version in its place, or a file that is no package, fails
// the continued run before it touches the installed version (it reaches no
// journal entry).
TEST_F(PostponedContinuation, InstallsOnlyThePlannedVersion)
{
    const struct {
        const char* what;
        QByteArray file;
        QString warning;
    } cases[] = {
        {.what = "another version",
         .file = buildPackageFile({.name = "app", .version = "0.1.0", .files = {{"InstallDirectory/app/app2.txt", "0"}}}),
         .warning = "holds app 0.1.0 (any), not the planned app 2.0.0 (any)."},
        {.what = "no package", .file = "plain text", .warning = "The package file app_2.0.0_any.zentor cannot be read: "},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        if (!holder->isHolding())
            holder = std::make_unique<test::FileHolder>(installPath("app/app.txt"), toolFolder() + "/restarted");
        ASSERT_EQ(postponedUpgrade().exitCode, 0);
        holder->release();
        const QString prepared = installPath("tmp/postponed/app_2.0.0_any.zentor");
        ASSERT_TRUE(QFileInfo(prepared).isFile()) << temporaryEntries().join(' ').toStdString();
        ASSERT_TRUE(QFile::remove(prepared));
        QFile other(prepared);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(each.file);
        other.close();

        const LogsFromNowOn logs(runner);
        const RunResult continued =
            zentor({"continue-postponed"}, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", "journal-written"}}});
        EXPECT_EQ(continued.exitCode, 1) << continued.standardOutput.toStdString();
        // Told by the front end below; the log has it once, standard error not again.
        EXPECT_FALSE(continued.standardError.contains(each.warning)) << continued.standardError.toStdString();
        EXPECT_EQ(logs.text().count(each.warning), 1) << logs.text().toStdString();
        // The failure says why, in the words of the warning.
        EXPECT_TRUE(continued.standardOutput.contains(
            R"({"first":"Failed to install: The package file app_2.0.0_any.zentor )"))
            << continued.standardOutput.toStdString();
        EXPECT_TRUE(continued.standardOutput.contains(each.warning)) << continued.standardOutput.toStdString();
        EXPECT_FALSE(continued.standardOutput.contains("Uninstalled")) << continued.standardOutput.toStdString();
        EXPECT_EQ(temporaryEntries(), QStringList{});
        EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
        EXPECT_TRUE(QFileInfo::exists(installPath("app/app.txt")));
        EXPECT_FALSE(QFileInfo::exists(installPath("app/app2.txt")));
    }
}

// What the prepared file needs is judged again: a dependency removed after
// the postponement (once the list no longer offered the new version, nothing
// kept it) fails the continued run before it touches the installed version,
// as the prepare stage fails a file that needs what a run leaves out;
// installed, the new version would need what is not there.
TEST_F(PostponedContinuation, NeedsWhatItNeedsStillInstalled)
{
    publish({.name = "lib"});
    ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .dependencies = {"lib"},
             .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    repository.withdraw("app", "2.0.0");
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    ASSERT_EQ(zentor({"uninstall", "lib"}).exitCode, 0);
    ASSERT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    const QString gone = "The package file app_2.0.0_any.zentor holds dependencies that are no longer installed: lib.";

    const LogsFromNowOn logs(runner);
    const RunResult continued =
        zentor({"continue-postponed"}, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", "journal-written"}}});

    EXPECT_EQ(continued.exitCode, 1) << continued.standardOutput.toStdString();
    EXPECT_TRUE(continued.standardOutput.contains(R"({"first":"Failed to install: )" + gone + R"(","second":"app"})"))
        << continued.standardOutput.toStdString();
    EXPECT_FALSE(continued.standardError.contains(gone)) << continued.standardError.toStdString();
    EXPECT_EQ(logs.text().count(gone), 1) << logs.text().toStdString();
    EXPECT_FALSE(continued.standardOutput.contains("Uninstalled")) << continued.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_TRUE(QFileInfo::exists(installPath("app/app.txt")));
    EXPECT_FALSE(QFileInfo::exists(installPath("app/app2.txt")));
}

// The package was upgraded by hand after the postponement, to a newer
// version or to the postponed one: the continued run, which the task runner
// starts unasked at the next system start, must not take it back. It drops
// the plan and has done its part: it ends well, so that its task goes.
class PostponedContinuationAfterAnUpgrade : public PostponedContinuation,
                                            public ::testing::WithParamInterface<QString> {};

TEST_P(PostponedContinuationAfterAnUpgrade, LeavesTheInstalledVersion)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    const QString version = GetParam();
    publish({.name = "app", .version = version, .files = {{"InstallDirectory/app/now.txt", version.toUtf8()}}});
    ASSERT_EQ(zentor({"upgrade"}).exitCode, 0);
    ASSERT_EQ(installed(), QStringList{"app " + version + " ManualInstallation"});

    const RunResult continued = zentor({"continue-postponed"}, "plain");
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
    EXPECT_TRUE(continued.standardOutput.contains(
        "The postponed installation of app 2.0.0 is dropped: app " + version + " is installed now."))
        << continued.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{"app " + version + " ManualInstallation"});
    EXPECT_TRUE(QFileInfo::exists(installPath("app/now.txt")));
    EXPECT_FALSE(QFileInfo::exists(installPath("app/app2.txt")));
    EXPECT_EQ(temporaryEntries(), QStringList{});
    EXPECT_EQ(lastRun()["result"], "success");
    EXPECT_EQ(scheduledTasks(runner), QStringList{});
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
}

INSTANTIATE_TEST_SUITE_P(NewerOrTheSame, PostponedContinuationAfterAnUpgrade,
                         ::testing::Values(QString("3.0.0"), QString("2.0.0")));

} // namespace
} // namespace zentor::support

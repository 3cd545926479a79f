// A local user other than root (a real process of uid 65534) postpones a
// run of an installation of their own: what finishes it is theirs to start.
#include "e2e_support.h"
#include "file_holder.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "repository_suite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace zentor::support {
namespace {

void giveToOtherUser(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), otherUser, otherUser), 0) << path.toStdString();
}

// app 1.0.0 installed by the other user in an installation of theirs, 2.0.0
// offered, and a program of theirs holds the installed file.
class OtherUsersPostponement : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process takes root to start";
        for (const QString& folder : {home(), home() + "/tmp", runner.workingDirectory() + "/theirs"}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            giveToOtherUser(folder);
            openWayFor(folder);
        }
        openWayFor(ZentorRunner::programPath());
        repository.publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
        for (const QStringList& command : {QStringList{"init"}, {"set-config", "RepositoryUrl", repository.url()},
                                           {"update"}, {"install", "app"}}) {
            const RunResult done = asOtherUser(command);
            ASSERT_EQ(done.exitCode, 0) << command.join(' ').toStdString() << done.standardOutput.toStdString()
                                        << done.standardError.toStdString();
        }
        repository.publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
        ASSERT_EQ(asOtherUser({"update"}).exitCode, 0);
        // A shell of the other user's holds the file.
        const QString shell = home() + "/their-shell";
        writeFile(shell, "#!/bin/sh\nexec setpriv --reuid 65534 --regid 65534 --clear-groups /bin/sh \"$@\"\n");
        ASSERT_TRUE(QFile::setPermissions(shell, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                     | QFile::ExeOther));
        holder = std::make_unique<test::FileHolder>(installDir() + "/app/app.txt", QString(), shell);
        ASSERT_TRUE(holder->isHolding());
    }

    QString home() const { return runner.workingDirectory() + "/other-home"; }
    QString installDir() const { return runner.workingDirectory() + "/theirs/install"; }
    QString systemRoot() const { return home() + "/system"; }

    // A run of the program as the other user, with a home and a simulated
    // machine of its own.
    RunResult asOtherUser(const QStringList& arguments) const
    {
        const QString other = QString::number(otherUser);
        return runner.run(QStringList{"--reuid", other, "--regid", other, "--clear-groups",
                                      ZentorRunner::programPath(), "--installdir", installDir(), "--format", "plain"}
                              + arguments,
                          {.environment = {{"HOME", home()},
                                           {"XDG_DATA_HOME", home() + "/data"},
                                           {"XDG_CONFIG_HOME", home() + "/config"},
                                           {"TMPDIR", home() + "/tmp"},
                                           {"ZENTOR_SYSTEM_ROOT", systemRoot()}},
                           .program = "setpriv"});
    }

    QStringList installedFiles() const
    {
        return QDir(installDir() + "/app").entryList(QDir::Files, QDir::Name);
    }

    ZentorRunner runner;
    PackageRepository repository;
    std::unique_ptr<test::FileHolder> holder;
};

// No task can finish the run: a task runs as root, and root refuses an
// installation that another user may change. The user is told to finish it
// themselves, no task is registered, and their continue-postponed, once
// nothing holds the file, finishes it.
TEST_F(OtherUsersPostponement, TellsTheUserToFinishTheRunAndRegistersNoTask)
{
    const RunResult postponed = asOtherUser({"upgrade", "--locked-files-action", "postpone"});

    EXPECT_EQ(postponed.exitCode, 0) << postponed.standardError.toStdString();
    EXPECT_TRUE(postponed.standardOutput.endsWith(
        "The run is postponed: run \"" + ZentorRunner::programPath() + " --installdir " + installDir()
        + " continue-postponed\" to finish it once no program holds its files (after the next system start at the "
          "latest). No task finishes it: a task runs as root, which changes no installation that user 65534 may "
          "change.\n"))
        << postponed.standardOutput.toStdString();
    EXPECT_EQ(QDir(systemRoot() + "/tasks").entryList(QDir::Files), QStringList());
    EXPECT_EQ(installedFiles(), QStringList{"app.txt"});

    holder->release();
    const RunResult continued = asOtherUser({"continue-postponed"});
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
    EXPECT_EQ(installedFiles(), QStringList{"app2.txt"});
    EXPECT_EQ(asOtherUser({"continue-postponed"}).exitCode, 1);
}

} // namespace
} // namespace zentor::support

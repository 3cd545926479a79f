// Another local user against the simulated machine that root's runs change:
// whatever that user can open in the system root and lock, root's install,
// check and uninstall of a package with actions on every store finish and
// change the machine as they would without it. The other user is a real
// process of uid 65534.
#include "case_name.h"
#include "foreign_locks.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "windows_machine.h"
#include "winsim/named_event.h"
#include "winsim/store_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <optional>
#include <unistd.h>

namespace zentor::support {
namespace {

// The suite offered, and installed and uninstalled once, so that every store
// of the machine has its lock file.
class AnotherUserOnTheMachine : public PackageCommands, public ::testing::WithParamInterface<ForeignLock> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process takes root to start";
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish(suitePackage("1.0.0"));
        ASSERT_EQ(zentor({"install", "suite"}, "plain").exitCode, 0);
        ASSERT_EQ(zentor({"uninstall", "suite"}, "plain").exitCode, 0);
    }

    QString machinePath(const QString& relative) const { return runner.systemRoot() + "/" + relative; }

    // Lock files as an older version left them when it was killed while it
    // changed a store: open to every user, naming a process that has ended.
    void leaveStaleLockFiles() const
    {
        QProcess ended;
        ended.start("/bin/true", QStringList());
        ASSERT_TRUE(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        ASSERT_TRUE(ended.waitForFinished());
        for (const QString lockFile : {"registry/HKLM.lock", "services/.lock", "drivers/.lock"})
            writeFile(machinePath(lockFile),
                      QByteArray::number(endedPid) + "\nzentor\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }

    WindowsMachine machine{runner};
};

TEST_P(AnotherUserOnTheMachine, StopsNoRunThatChangesIt)
{
    leaveStaleLockFiles();
    const Snapshot before = snapshot();
    // The program that the suite's set-event action signals.
    std::optional<winsim::NamedEvent> ready(*winsim::NamedEvent::create("Global\\suite-ready"));
    const QStringList eventFiles = QDir(machinePath("events")).entryList({"n_*"}, QDir::Files);
    ASSERT_EQ(eventFiles.size(), 1);
    openWayFor(runner.systemRoot());

    const ForeignLocks locks({.trees = {runner.systemRoot()}}, GetParam());

    ASSERT_TRUE(locks.isHolding());
    for (const QString held : {"registry", "registry/HKLM", "registry/HKLM.lock", "services", "drivers", "events"})
        EXPECT_TRUE(locks.held().contains(machinePath(held))) << held.toStdString();
    for (const QString store : {"registry", "services", "drivers", "events", "stand-in"}) {
        const QString lockFile = machinePath(store + "/" + winsim::storeLockName());
        EXPECT_TRUE(locks.closed().contains(lockFile)) << lockFile.toStdString();
    }
    EXPECT_TRUE(locks.closed().contains(machinePath("events/" + eventFiles.constFirst())));

    const RunResult install = zentor({"install", "suite"}, "plain");
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    EXPECT_EQ(linesStartingWith(install.standardOutput, "Warning: "), QStringList{})
        << install.standardError.toStdString();
    WindowsMachine::expectSuiteInstalled(installation.installDir());
    EXPECT_EQ(ready->isSignalled(), true);
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");

    const RunResult uninstall = zentor({"uninstall", "suite"}, "plain");
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(uninstall.standardOutput, "Warning: "), QStringList{})
        << uninstall.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{});
    ready.reset();
    EXPECT_EQ(differences(before, snapshot()), QStringList{});
    EXPECT_TRUE(locks.isHolding());
}

INSTANTIATE_TEST_SUITE_P(Locks, AnotherUserOnTheMachine,
                         ::testing::Values(ForeignLock::Exclusive, ForeignLock::Shared, ForeignLock::Record),
                         test::caseName);

} // namespace
} // namespace zentor::support

#include "winsim/driver_store.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "stand_in_tools.h"
#include "winsim/named_event.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zentor::winsim;
using zentor::support::runStandIn;
using zentor::support::ToolRun;

namespace {

constexpr auto installer = SystemTool::DriverInstaller;

// The name is "zentor_" plus a braced UUID; the argument tests show the tool refuses a name
// without the braces, without the UUID or with another prefix.
QString eventName()
{
    return "zentor_" + QUuid::createUuid().toString();
}

// Positions: 0 command, 1 to 5 the switches, 6 the reboot event, 7 the found-device event, 8 the
// INF. The default event names are fresh each call but no event is created for them.
QStringList installArguments(const QString& inf, const QString& rebootEvent = eventName(),
                             const QString& deviceEvent = eventName())
{
    return {"install", "-rescan", "-force", "-install-win32-services", "-install-kernel-services", "-register-dlls",
            "-reboot-required-event=" + rebootEvent, "-found-device-event=" + deviceEvent, inf};
}

// Positions: 0 command, 1 -rescan, 2 -force-in-use, 3 the reboot event, 4 the found-device event,
// 5 the INF.
QStringList uninstallArguments(const QString& inf, const QString& rebootEvent = eventName(),
                               const QString& deviceEvent = eventName())
{
    return {"uninstall", "-rescan", "-force-in-use", "-reboot-required-event=" + rebootEvent,
            "-found-device-event=" + deviceEvent, inf};
}

class DriverInstaller : public ::testing::Test {
protected:
    DriverInstaller()
    {
        // The INF holds just a version section; the file is written and closed when `file` goes
        // out of scope, before any test body runs.
        QFile file(inf);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Version]\nSignature=\"$Windows NT$\"\nClass=USB\n");
    }

    // Counts the files in the drivers folder under the root, which the tests expect to hold one
    // file per stored INF.
    QStringList storedFiles() const { return QDir(root.path() + "/drivers").entryList(QDir::Files); }

    void expectRun(const QStringList& arguments, int windowsExitCode)
    {
        const ToolRun run = runStandIn(installer, arguments);
        EXPECT_FALSE(run.crashed);
        // The tool's Windows code is turned by processExitStatus into the status the process
        // reports, so a test states codes as Windows numbers.
        EXPECT_EQ(run.exitCode, processExitStatus(windowsExitCode))
            << arguments.join(' ').toStdString() << "\n" << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith('\n'));
    }

    ScopedSystemRoot root;
    QTemporaryDir package;
    // Declared after `package` so the temporary folder exists before its path is taken; the space
    // in the file name must survive the argument list.
    const QString inf = package.filePath("suite driver.inf");
};

} // namespace

// Installing twice keeps one stored file; a second uninstall gives NotFound, and a missing INF
// gives FileNotFound for either command without storing anything.
TEST_F(DriverInstaller, InstallsAndUninstallsTheInf)
{
    EXPECT_FALSE(isDriverInStore(inf));
    expectRun(installArguments(inf), 0);
    EXPECT_TRUE(isDriverInStore(inf));
    expectRun(installArguments(inf), 0);
    EXPECT_EQ(storedFiles().size(), 1);

    expectRun(uninstallArguments(inf), 0);
    EXPECT_FALSE(isDriverInStore(inf));
    EXPECT_TRUE(storedFiles().isEmpty());
    expectRun(uninstallArguments(inf), DriverError::NotFound);
    expectRun(uninstallArguments(package.filePath("missing.inf")), DriverError::FileNotFound);
    expectRun(installArguments(package.filePath("missing.inf")), DriverError::FileNotFound);
    EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(DriverInstaller, AcceptsTheServiceSwitchesInTheirPlace)
{
    QStringList arguments = installArguments(inf);
    // Each insert goes at position 8, before the INF, so the final order is Audio, Spooler, then
    // Agent: temporary services come before the always-down one, the order the tool requires.
    arguments.insert(8, "-always-down-service=Agent");
    arguments.insert(8, "-temp-down-service=Spooler");
    arguments.insert(8, "-temp-down-service=Audio");
    expectRun(arguments, 0);
    EXPECT_TRUE(isDriverInStore(inf));
    QStringList removal = uninstallArguments(inf);
    // Position 5 is just before the INF in an uninstall list.
    removal.insert(5, "-always-down-service=Agent");
    expectRun(removal, 0);
    EXPECT_FALSE(isDriverInStore(inf));
}

TEST_F(DriverInstaller, RefusesAnyOtherArgumentList)
{
    // Each helper takes the list by value, so every case changes its own copy of `install` or
    // `uninstall`.
    const auto without = [](QStringList arguments, int at) {
        arguments.removeAt(at);
        return arguments;
    };
    const auto replaced = [](QStringList arguments, int at, const QString& text) {
        arguments[at] = text;
        return arguments;
    };
    const auto swapped = [](QStringList arguments, int first, int second) {
        arguments.swapItemsAt(first, second);
        return arguments;
    };
    const auto inserted = [](QStringList arguments, int at, const QStringList& texts) {
        for (const QString& text : texts)
            arguments.insert(at++, text);
        return arguments;
    };
    const QString uuid = QUuid::createUuid().toString();
    const QStringList install = installArguments(inf);
    const QStringList uninstall = uninstallArguments(inf);
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {.name = "nothing", .arguments = {}},
        {.name = "no INF", .arguments = without(install, 8)},
        {.name = "no -rescan", .arguments = without(install, 1)},
        {.name = "no -register-dlls", .arguments = without(install, 5)},
        {.name = "no found-device event", .arguments = without(install, 7)},
        {.name = "switches swapped", .arguments = swapped(install, 2, 3)},
        {.name = "events swapped", .arguments = swapped(install, 6, 7)},
        {.name = "INF first", .arguments = swapped(install, 0, 8)},
        {.name = "two INFs", .arguments = install + QStringList{inf}},
        {.name = "event without UUID", .arguments = replaced(install, 6, "-reboot-required-event=zentor_")},
        {.name = "event without braces",
         .arguments = replaced(install, 6, "-reboot-required-event=zentor_" + uuid.mid(1, 36))},
        {.name = "event of another prefix", .arguments = replaced(install, 7, "-found-device-event=other_" + uuid)},
        {.name = "empty service name", .arguments = inserted(install, 8, {"-temp-down-service="})},
        {.name = "always before temporary",
         .arguments = inserted(install, 8, {"-always-down-service=A", "-temp-down-service=B"})},
        {.name = "unknown switch", .arguments = inserted(install, 8, {"-quiet"})},
        {.name = "uninstall with -force", .arguments = replaced(uninstall, 2, "-force")},
        {.name = "install with uninstall switches", .arguments = replaced(uninstall, 0, "install")},
        {.name = "empty INF", .arguments = replaced(install, 8, "")},
        {.name = "other command", .arguments = replaced(install, 0, "update")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every malformed list must end with Windows code 87, and none may touch the store.
        expectRun(test.arguments, 87);
    }
    EXPECT_TRUE(storedFiles().isEmpty());
}

// A rule that signals the reboot event adds to the tool's own work: the
// event goes up once the store has changed, and the rule may still end the
// call with a failure of its own.
TEST_F(DriverInstaller, SignalsTheRebootEventWhereARuleSaysARestartIsNeeded)
{
    const QString missing = package.filePath("missing.inf");
    const struct {
        const char* name;
        zentor::winsim::StandInRule rule;
        bool install;
        QString inf;
        int windowsExitCode;
        bool signalled;
        bool stored;
    } cases[] = {
        {.name = "install", .rule = {"mebroskan_64", {"install"}, 0, 0, false, {}, true}, .install = true, .inf = inf,
         .windowsExitCode = 0, .signalled = true, .stored = true},
        {.name = "uninstall", .rule = {"mebroskan_64", {"uninstall"}, 0, 0, false, {}, true}, .install = false,
         .inf = inf, .windowsExitCode = 0, .signalled = true, .stored = false},
        {.name = "install, then a failure",
         .rule = {"mebroskan_64", {"install"}, 0, 1603, false, {"failed late"}, true}, .install = true, .inf = inf,
         .windowsExitCode = 1603, .signalled = true, .stored = true},
        {.name = "the store fails first", .rule = {"mebroskan_64", {}, 0, 0, false, {}, true}, .install = true,
         .inf = missing, .windowsExitCode = 2, .signalled = false, .stored = false},
        {.name = "another run's rule", .rule = {"mebroskan_64", {"uninstall"}, 0, 0, false, {}, true}, .install = true,
         .inf = inf, .windowsExitCode = 0, .signalled = false, .stored = true},
        {.name = "the failure alone", .rule = {"mebroskan_64", {"install"}, 0, 1603, false, {"failed"}, false},
         .install = true, .inf = inf, .windowsExitCode = 1603, .signalled = false, .stored = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        zentor::support::setStandInRules({each.rule});
        // Cases share one fixture, so the store is reset first; uninstall cases then need the
        // driver stored beforehand.
        removeDriverFromStore(inf);
        if (!each.install) {
            ASSERT_TRUE(addDriverToStore(inf).has_value());
        }
        const QString rebootName = eventName();
        const QString deviceName = eventName();
        // The events are created before the run so the tool can find and signal them; each case
        // expects creation to succeed.
        const NamedEvent reboot = *NamedEvent::create(rebootName);
        const NamedEvent device = *NamedEvent::create(deviceName);
        const QStringList arguments = each.install ? installArguments(each.inf, rebootName, deviceName)
                                                   : uninstallArguments(each.inf, rebootName, deviceName);
        expectRun(arguments, each.windowsExitCode);
        EXPECT_EQ(reboot.isSignalled(), each.signalled);
        EXPECT_EQ(device.isSignalled(), false);
        EXPECT_EQ(isDriverInStore(inf), each.stored);
    }
}

TEST_F(DriverInstaller, ACallerThatTookItsEventAwayStillGetsTheWorkDone)
{
    zentor::support::setStandInRules({{"mebroskan_64", {"install"}, 0, 0, false, {}, true}});
    // No event is created for these fresh names, so the tool cannot signal the reboot event; it
    // reports that in its output and still stores the driver and exits with 0.
    const ToolRun run = runStandIn(installer, installArguments(inf));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("Cannot signal zentor_{")) << run.output.toStdString();
    EXPECT_TRUE(isDriverInStore(inf));
}

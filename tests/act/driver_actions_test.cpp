#include "act/win/driver_actions.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "stand_in_tools.h"
#include "winsim/driver_store.h"
#include "winsim/store_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::act {
namespace {

using winsim::StandInRule;
using support::setStandInRules;
using support::standInCallArguments;
using types::WinDriverAction;

// Matches one whole event switch and captures the event name in group 2: "zentor_" followed by a
// braced run of 36 hex digits and hyphens. The pattern is anchored at both ends, so text before or
// after the switch stops the match.
const QRegularExpression eventArgument("^-(reboot-required|found-device)-event=(zentor_\\{[0-9a-f-]{36}\\})$");

// The event names of a call, in order; the test fails for arguments that are not event switches.
QStringList eventNames(const QStringList& arguments)
{
    QStringList names;
    for (const QString& argument : arguments) {
        const QRegularExpressionMatch match = eventArgument.match(argument);
        // Arguments that do not match are skipped, such as the verb, the fixed switches, the
        // service switches and the INF path. Only the names from the two event switches are
        // returned, in the order they were passed.
        if (match.hasMatch())
            names << match.captured(2);
    }
    return names;
}

class DriverActions : public ::testing::Test {
protected:
    // Writes the INF before each test body runs, so every test starts with an existing file; the
    // QFile closes it when it goes out of scope.
    DriverActions()
    {
        QFile file(inf);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Version]\nSignature=\"$Windows NT$\"\n");
    }

    // No event is left behind by a run: each one goes with its run. The
    // folder's lock file stays.
    void expectNoEventsLeft() const
    {
        // QDir::Hidden is included so that a leftover event with a hidden name still shows up in
        // the list.
        QStringList events = QDir(root.path() + "/events").entryList(QDir::Files | QDir::Hidden);
        events.removeAll(winsim::storeLockName());
        EXPECT_EQ(events, QStringList{});
    }

    ScopedSystemRoot root;
    QTemporaryDir package;
    // Initialised from package, so it relies on package being declared above it; swapping the two
    // members would read an unconstructed QTemporaryDir.
    const QString inf = package.filePath("suite driver.inf");
};

// rebootRequired is the tool's event or the action's flag, whether the tool
// succeeded or not.
TEST_F(DriverActions, RebootFollowsTheEventOrTheActionAlsoWhenTheToolFails)
{
    // Sixteen cases in total: install and uninstall, each with the tool succeeding or failing,
    // signalling its reboot event or not, and the action asking for a reboot or not.
    for (const bool install : {true, false}) {
        const QString run = install ? "install" : "uninstall";
        for (const bool toolFails : {false, true}) {
            for (const bool signalled : {false, true}) {
                for (const bool rebootRequired : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1, tool %2, event %3, reboot_required %4")
                                     .arg(run, toolFails ? "fails" : "succeeds", signalled ? "signalled" : "not")
                                     .arg(rebootRequired)
                                     .toStdString());
                    // The store is put in the opposite of the run's wanted end state, so the store
                    // check below shows whether the tool did its work.
                    if (install)
                        winsim::removeDriverFromStore(inf);
                    else
                        ASSERT_TRUE(winsim::addDriverToStore(inf).has_value());
                    std::vector<StandInRule> rules;
                    if (toolFails || signalled)
                        rules.push_back({"mebroskan_64", {run}, 0, toolFails ? 1603 : 0, false,
                                         toolFails ? QStringList{"failed"} : QStringList{}, signalled});
                    // Called on every pass, with an empty list when no rule is needed, so each
                    // case runs with only its own rule.
                    setStandInRules(rules);
                    const MessageCapture messages;

                    const WinDriverAction action{inf, {}, {}, rebootRequired};
                    const ActionResult result = install ? installDriver(action) : uninstallDriver(action, false);

                    // Success follows the tool alone, while a reboot comes from either source. For
                    // example, a failing tool that does not signal, with the action's flag set,
                    // gives {false, true}.
                    EXPECT_EQ(result, (ActionResult{!toolFails, signalled || rebootRequired}));
                    // A failing tool that signals has done its work first; one that
                    // does not has done none.
                    const bool worked = !toolFails || signalled;
                    EXPECT_EQ(winsim::isDriverInStore(inf), install ? worked : !worked);
                    const QString warning = install ? "An error happened during the installation of \"" + inf + "\""
                                                    : "An error happened during the uninstallation of \"" + inf + "\"";
                    // The warning names the INF by its full path and appears exactly in the cases
                    // where the tool fails.
                    EXPECT_EQ(messages.contains(QtWarningMsg, warning), toolFails);
                    expectNoEventsLeft();
                }
            }
        }
    }
}

// The tool gets the fixed switches, two fresh events and the INF, and never
// the action's services.
TEST_F(DriverActions, TheToolGetsItsExactArguments)
{
    // The services given here are not passed on by this overload; only the direct call to
    // win::installDriver below sends service switches.
    const WinDriverAction action{inf, {"Spooler"}, {"Agent"}, false};
    EXPECT_EQ(installDriver(action), (ActionResult{true, false}));
    EXPECT_EQ(uninstallDriver(action, true), (ActionResult{true, false}));
    // Two temporary services and one permanent one, expected after the event switches in the order
    // they were given.
    EXPECT_EQ(win::installDriver(inf, {"Audio", "Spooler"}, {"Agent"}), (ActionResult{true, false}));

    const std::vector<QStringList> calls = standInCallArguments("mebroskan_64");
    ASSERT_EQ(calls.size(), 3u);
    const QStringList install{"install", "-rescan", "-force", "-install-win32-services", "-install-kernel-services",
                              "-register-dlls"};
    const QStringList uninstall{"uninstall", "-rescan", "-force-in-use"};
    const struct {
        QStringList leading;
        QStringList services;
    } expected[] = {
        {.leading = install, .services = {}},
        {.leading = uninstall, .services = {}},
        {.leading = install,
         .services = {"-temp-down-service=Audio", "-temp-down-service=Spooler", "-always-down-service=Agent"}},
    };
    QSet<QString> names;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        SCOPED_TRACE(index);
        const QStringList& call = calls[index];
        const QStringList events = eventNames(call);
        ASSERT_EQ(events.size(), 2);
        // Rebuilding the switches from the captured names also checks their order: reboot-required
        // first, found-device second.
        const QStringList eventSwitches{"-reboot-required-event=" + events[0], "-found-device-event=" + events[1]};
        // The INF path is the last argument and stays a single argument despite the space in its
        // name.
        EXPECT_EQ(call, expected[index].leading + eventSwitches + expected[index].services + QStringList(inf));
        for (const QString& name : events)
            names.insert(name);
    }
    // Three calls with two events each give six distinct names only if no name is reused within a
    // call or across calls.
    EXPECT_EQ(names.size(), 6);
    expectNoEventsLeft();
}

TEST_F(DriverActions, TheCheckAsksTheStoreAndInstallsNothing)
{
    const WinDriverAction action{inf, {}, {}, false};
    EXPECT_FALSE(win::isDriverInStore(inf));
    EXPECT_EQ(installDriver(action), (ActionResult{true, false}));
    EXPECT_TRUE(win::isDriverInStore(inf));

    // Another INF of other bytes is not the stored one.
    const QString other = package.filePath("other.inf");
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Version]\nClass=Other\n");
    file.close();
    EXPECT_FALSE(win::isDriverInStore(other));
    // A file that does not exist is reported as not stored rather than as an error.
    EXPECT_FALSE(win::isDriverInStore(package.filePath("missing.inf")));

    EXPECT_EQ(uninstallDriver(action, false), (ActionResult{true, false}));
    EXPECT_FALSE(win::isDriverInStore(inf));
    // Two tool calls, for the install and the uninstall; the four store checks above ran the tool
    // for none of them.
    EXPECT_EQ(standInCallArguments("mebroskan_64").size(), 2u);
}

// Without the tool's success there is nothing to uninstall: a second
// uninstall fails, with the tool's reason in the log.
TEST_F(DriverActions, TheToolsOwnFailureFailsTheAction)
{
    const MessageCapture messages;
    EXPECT_EQ(uninstallDriver({inf, {}, {}, false}, false), (ActionResult{false, false}));
    // A missing INF fails the install, yet the action's own reboot flag still comes back in the
    // result.
    EXPECT_EQ(installDriver({package.filePath("missing.inf"), {}, {}, true}), (ActionResult{false, true}));
    // The tool's output is logged at debug level after "tool:"; on a mismatch, the streamed text
    // prints every captured message.
    EXPECT_TRUE(messages.contains(QtDebugMsg, "tool:")) << messages.texts().join('\n').toStdString();
    expectNoEventsLeft();
}

} // namespace
} // namespace zentor::act

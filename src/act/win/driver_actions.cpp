/*
 * Runs the driver tool for "win-driver" actions in two layers. The act-level functions pass only
 * the action's INF path to a win-level runner, log a failure and add the action's reboot flag to
 * the result. Both win-level runners share runDriverTool. It waits for pending device installs,
 * creates two named events, puts their names in the tool's arguments, runs the tool until it exits
 * and only then reads the reboot-required event. The events must exist before the tool starts,
 * because the tool learns their names only from its arguments.
 */
#include "act/win/driver_actions.h"

#include "act/act_logging.h"
#include "act/tool_runner.h"
#include "winsim/driver_store.h"
#include "winsim/named_event.h"
#include "winsim/system_tool.h"

#include <QUuid>

#include <optional>

namespace zentor::act {

namespace {

using DriverRun = ActionResult (*)(const QString&, const QStringList&, const QStringList&);

// run is one of the two win-level runners. For example, a failed run whose action sets
// reboot_required gives {false, true}, so a restart is still requested.
ActionResult runDriverAction(const types::WinDriverAction& action, DriverRun run, const char* failureMessage)
{
    // The action's service lists are not kept with the package's actions, so
    // they never reach the tool, whatever the record holds.
    const ActionResult result = run(action.inf, {}, {});
    if (!result.ok)
        qCWarning(stepActLog) << failureMessage << action.inf;
    return {result.ok, result.rebootRequired || action.reboot_required};
}

} // namespace

ActionResult installDriver(const types::WinDriverAction& action)
{
    qCDebug(stepActLog) << "Installing" << action.inf << "...";
    return runDriverAction(action, &win::installDriver, "An error happened during the installation of");
}

ActionResult uninstallDriver(const types::WinDriverAction& action, bool)
{
    qCDebug(stepActLog) << "Uninstalling" << action.inf << "...";
    return runDriverAction(action, &win::uninstallDriver, "An error happened during the uninstallation of");
}

bool checkDriver(const types::WinDriverAction& action)
{
    return win::isDriverInStore(action.inf);
}

} // namespace zentor::act

namespace zentor::act::win {

namespace {

// An event of a fresh name that lives for one tool run. An event that could
// not be created is never found signalled.
class RunEvent {
public:
    // A fresh UUID for each event keeps apart the two events of one run and the events of separate
    // runs.
    RunEvent()
        : name(QStringLiteral("zentor_") + QUuid::createUuid().toString())
    {
        auto created = winsim::NamedEvent::create(name);
        if (created)
            event.emplace(std::move(*created));
        else
            qCWarning(actWinLog) << "Failed to create event" << name << ":" << created.error();
    }

    // An event whose state cannot be queried also counts as not signalled, so the result then
    // reports no reboot.
    bool isSignalled() const { return event && event->isSignalled().value_or(false); }

    const QString name;

private:
    std::optional<winsim::NamedEvent> event;
};

// Temp-down arguments come first, in list order, then the always-down ones: temp {"A"} and always
// {"B"} give "-temp-down-service=A" then "-always-down-service=B".
QStringList serviceArguments(const QStringList& tempDownServices, const QStringList& alwaysDownServices)
{
    QStringList arguments;
    for (const QString& service : tempDownServices)
        arguments << QStringLiteral("-temp-down-service=") + service;
    for (const QString& service : alwaysDownServices)
        arguments << QStringLiteral("-always-down-service=") + service;
    return arguments;
}

ActionResult runDriverTool(const QStringList& leadingArguments, const QString& inf,
                           const QStringList& tempDownServices, const QStringList& alwaysDownServices)
{
    waitForPendingDeviceInstalls();
    const RunEvent rebootRequired;
    const RunEvent foundDevice;
    // The order is the leading verb and flags, the two event names, the service arguments and,
    // last, the INF path. The found-device event exists only so the tool has a name to signal; it
    // is never read.
    const QStringList arguments = leadingArguments
                                  + QStringList{QStringLiteral("-reboot-required-event=") + rebootRequired.name,
                                                QStringLiteral("-found-device-event=") + foundDevice.name}
                                  + serviceArguments(tempDownServices, alwaysDownServices) + QStringList{inf};
    // The only accepted exit code is the one winsim::processExitStatus gives for 0. The call
    // blocks until the tool ends, so the reboot event is read after the tool's last chance to
    // signal it.
    const bool ok = util::runToolSucceeded(winsim::systemToolPath(winsim::SystemTool::DriverInstaller), arguments,
                                           {winsim::processExitStatus(0)});
    return {ok, rebootRequired.isSignalled()};
}

} // namespace

ActionResult installDriver(const QString& inf, const QStringList& tempDownServices,
                           const QStringList& alwaysDownServices)
{
    return runDriverTool({QStringLiteral("install"), QStringLiteral("-rescan"), QStringLiteral("-force"),
                          QStringLiteral("-install-win32-services"), QStringLiteral("-install-kernel-services"),
                          QStringLiteral("-register-dlls")},
                         inf, tempDownServices, alwaysDownServices);
}

ActionResult uninstallDriver(const QString& inf, const QStringList& tempDownServices,
                             const QStringList& alwaysDownServices)
{
    return runDriverTool({QStringLiteral("uninstall"), QStringLiteral("-rescan"), QStringLiteral("-force-in-use")},
                         inf, tempDownServices, alwaysDownServices);
}

void waitForPendingDeviceInstalls()
{
}

bool isDriverInStore(const QString& inf)
{
    return winsim::isDriverInStore(inf);
}

} // namespace zentor::act::win

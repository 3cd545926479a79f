#include "driver_installer.h"

#include "platform/system_error.h"
#include "tool_output.h"
#include "windows_messages.h"
#include "winsim/driver_store.h"
#include "winsim/named_event.h"

#include <QUuid>
#include <optional>

namespace zentor::tools {

namespace {

constexpr int invalidParameter = 87;

enum class DriverRun { Install, Uninstall };

struct DriverCommand {
    DriverRun run;
    QString rebootRequiredEvent;
    QString infPath;
};

// The switches that open each run's argument list, in order.
QStringList fixedSwitches(DriverRun run)
{
    if (run == DriverRun::Install)
        return {QStringLiteral("install"), QStringLiteral("-rescan"), QStringLiteral("-force"),
                QStringLiteral("-install-win32-services"), QStringLiteral("-install-kernel-services"),
                QStringLiteral("-register-dlls")};
    return {QStringLiteral("uninstall"), QStringLiteral("-rescan"), QStringLiteral("-force-in-use")};
}

bool isEventName(const QString& name)
{
    const QString prefix = QStringLiteral("zentor_");
    if (!name.startsWith(prefix))
        return false;
    const QString uuid = name.mid(prefix.size());
    return uuid.size() == 38 && !QUuid::fromString(uuid).isNull();
}

// Takes the leading "-<switch>=name" argument; its event name, or nothing
// when the argument is not there or names no event of ours.
std::optional<QString> takeEventSwitch(QStringList& arguments, const QString& switchName)
{
    const QString prefix = QLatin1Char('-') + switchName + QLatin1Char('=');
    if (arguments.isEmpty() || !arguments.constFirst().startsWith(prefix))
        return std::nullopt;
    const QString name = arguments.constFirst().mid(prefix.size());
    if (!isEventName(name))
        return std::nullopt;
    arguments.removeFirst();
    return name;
}

// Takes the leading "-<switch>=name" arguments; false when a name is empty.
bool takeServiceSwitches(QStringList& arguments, const QString& switchName)
{
    const QString prefix = QLatin1Char('-') + switchName + QLatin1Char('=');
    while (!arguments.isEmpty() && arguments.constFirst().startsWith(prefix)) {
        if (arguments.takeFirst().size() == prefix.size())
            return false;
    }
    return true;
}

std::optional<DriverCommand> parseCommand(QStringList arguments)
{
    for (const DriverRun run : {DriverRun::Install, DriverRun::Uninstall}) {
        const QStringList switches = fixedSwitches(run);
        if (arguments.mid(0, switches.size()) != switches)
            continue;
        arguments = arguments.mid(switches.size());
        // The service switches name the services that the tool stops around
        // its work; nothing runs on this machine, so they are only checked.
        const std::optional<QString> rebootRequiredEvent =
            takeEventSwitch(arguments, QStringLiteral("reboot-required-event"));
        if (!rebootRequiredEvent || !takeEventSwitch(arguments, QStringLiteral("found-device-event"))
            || !takeServiceSwitches(arguments, QStringLiteral("temp-down-service"))
            || !takeServiceSwitches(arguments, QStringLiteral("always-down-service")) || arguments.size() != 1
            || arguments.constFirst().isEmpty() || arguments.constFirst().startsWith(QLatin1Char('-')))
            return std::nullopt;
        return DriverCommand{run, *rebootRequiredEvent, arguments.constFirst()};
    }
    return std::nullopt;
}

// Signals the event that the caller created; a caller that has gone took its
// event with it, and nobody is left to tell.
void signalRebootRequired(const QString& eventName)
{
    auto event = winsim::NamedEvent::open(eventName);
    const std::expected<void, int> set = event ? event->set() : std::unexpected(event.error());
    if (set)
        printLines({QStringLiteral("A restart is required to complete the operation.")});
    else
        printLines({QStringLiteral("Cannot signal %1: %2").arg(eventName, platform::systemErrorText(set.error()))});
}

} // namespace

int runDriverInstaller(const QStringList& arguments, bool signalRebootEvent)
{
    const auto command = parseCommand(arguments);
    if (!command) {
        printLines({QStringLiteral("Invalid arguments: ") + arguments.join(QLatin1Char(' '))});
        return invalidParameter;
    }
    const bool install = command->run == DriverRun::Install;
    printLines({(install ? QStringLiteral("Installing ") : QStringLiteral("Uninstalling ")) + command->infPath});
    const auto done = install ? winsim::addDriverToStore(command->infPath)
                              : winsim::removeDriverFromStore(command->infPath);
    if (!done) {
        printLines({QStringLiteral("Failed: %1 (%2)").arg(windowsErrorText(done.error())).arg(done.error())});
        return done.error();
    }
    printLines({install ? QStringLiteral("Driver package added to the store.")
                        : QStringLiteral("Driver package removed from the store.")});
    // A real installer signals here when Windows asks for a restart, a driver
    // in use being replaced at the next boot; nothing asks for one on this
    // machine, so the stand-in's rules say when.
    if (signalRebootEvent)
        signalRebootRequired(command->rebootRequiredEvent);
    return 0;
}

} // namespace zentor::tools

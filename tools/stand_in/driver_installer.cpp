#include "driver_installer.h"

#include "platform/driver_store.h"
#include "tool_output.h"
#include "windows_messages.h"

#include <QUuid>
#include <optional>

namespace zentor::tools {

namespace {

constexpr int invalidParameter = 87;

enum class DriverRun { Install, Uninstall };

struct DriverCommand {
    DriverRun run;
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

bool takeEventSwitch(QStringList& arguments, const QString& switchName)
{
    const QString prefix = QLatin1Char('-') + switchName + QLatin1Char('=');
    if (arguments.isEmpty() || !arguments.constFirst().startsWith(prefix)
        || !isEventName(arguments.constFirst().mid(prefix.size())))
        return false;
    arguments.removeFirst();
    return true;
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
        if (!takeEventSwitch(arguments, QStringLiteral("reboot-required-event"))
            || !takeEventSwitch(arguments, QStringLiteral("found-device-event"))
            || !takeServiceSwitches(arguments, QStringLiteral("temp-down-service"))
            || !takeServiceSwitches(arguments, QStringLiteral("always-down-service")) || arguments.size() != 1
            || arguments.constFirst().isEmpty() || arguments.constFirst().startsWith(QLatin1Char('-')))
            return std::nullopt;
        return DriverCommand{run, arguments.constFirst()};
    }
    return std::nullopt;
}

} // namespace

int runDriverInstaller(const QStringList& arguments)
{
    const auto command = parseCommand(arguments);
    if (!command) {
        printLines({QStringLiteral("Invalid arguments: ") + arguments.join(QLatin1Char(' '))});
        return invalidParameter;
    }
    const bool install = command->run == DriverRun::Install;
    printLines({(install ? QStringLiteral("Installing ") : QStringLiteral("Uninstalling ")) + command->infPath});
    const auto done = install ? platform::addDriverToStore(command->infPath)
                              : platform::removeDriverFromStore(command->infPath);
    if (!done) {
        printLines({QStringLiteral("Failed: %1 (%2)").arg(windowsErrorText(done.error())).arg(done.error())});
        return done.error();
    }
    // A real installer signals the reboot-required event here when Windows
    // asks for a restart; on this machine nothing ever does, and tests make a
    // call signal it through the stand-in's rules once named events exist.
    printLines({install ? QStringLiteral("Driver package added to the store.")
                        : QStringLiteral("Driver package removed from the store.")});
    return 0;
}

} // namespace zentor::tools

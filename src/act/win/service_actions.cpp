/*
 * Turns win-service actions into runs of the service control tools. An install removes any service
 * already under the name, creates it from a ServiceConfig copied off the action, and starts it
 * when its startup is Auto. Only when the action lists permissions does it then rewrite the
 * service's security descriptor. That step reads the descriptor text with sdshow, appends an allow
 * entry through addServicePermissions and writes it back with sdset, so these calls must run in
 * that order. Every tool run counts as a success only on exit status 0.
 */
#include "act/win/service_actions.h"

#include "act/act_logging.h"
#include "act/tool_runner.h"
#include "winsim/security_descriptor.h"
#include "winsim/system_tool.h"

#include <map>

namespace zentor::act {

ActionResult installService(const types::WinServiceAction& action)
{
    qCDebug(stepActLog) << "Registering service" << action.target << "as" << action.name;
    const win::ServiceConfig config{action.name,        action.target,  action.display_name,
                                    action.description, action.startup, action.depends};
    // A service already registered under the name is stopped and deleted before the create, so a
    // reinstall replaces it; if it cannot be deleted, nothing is created.
    if (win::serviceExists(action.name) && !win::removeService(action.name)) {
        qCWarning(stepActLog) << "Failed to remove existing instance of the service" << action.name;
        return {false, false};
    }
    if (!win::createService(config)) {
        qCWarning(stepActLog) << "An error happened during the registration of service" << action.target << "as"
                              << action.name;
        return {false, false};
    }
    // With no permissions the descriptor is left as it is; setServicePermissions would treat an
    // empty list as a failure.
    if (action.permissions.isEmpty())
        return {true, false};
    const bool granted = win::setServicePermissions(action.name, action.permissions);
    if (!granted)
        qCWarning(stepActLog) << "An error happened while setting permissions for service" << action.name;
    // When granting fails, the service stays created and possibly running; only the first field of
    // the result reports the failure.
    return {granted, false};
}

ActionResult uninstallService(const types::WinServiceAction& action, bool)
{
    qCDebug(stepActLog) << "Unregistering service" << action.target << "as" << action.name;
    // Success rests on the deletion alone, and the upgrade flag is ignored, so an upgrade removes
    // the service too.
    const bool removed = win::removeService(action.name);
    if (!removed)
        qCWarning(stepActLog) << "An error happened during the unregistration of service" << action.target << "as"
                              << action.name;
    return {removed, false};
}

bool checkService(const types::WinServiceAction& action)
{
    return win::serviceExists(action.name);
}

} // namespace zentor::act

namespace zentor::act::win {

namespace {

using winsim::SystemTool;

// Authenticated Users, the one trustee that permissions are granted to.
const QString authenticatedUsers = QStringLiteral("AU");

// Windows' code for a security descriptor without a DACL to read.
constexpr int invalidAcl = 1336;

std::optional<QString> runServiceTool(SystemTool tool, const QStringList& arguments)
{
    // Gives the tool's output only when it exits with status 0, the single status listed as
    // accepted.
    return util::runToolOutput(winsim::systemToolPath(tool), arguments, {winsim::processExitStatus(0)});
}

bool runServiceCommand(SystemTool tool, const QStringList& arguments)
{
    return runServiceTool(tool, arguments).has_value();
}

quint32 permissionMask(types::ServicePermission permission)
{
    // Each permission maps to one service access right, and addServicePermissions ORs them:
    // UserStartable and UserStoppable give 0x0010 | 0x0020 = 0x0030.
    switch (permission) {
    case types::ServicePermission::UserQueryable:
        return 0x0004; // SERVICE_QUERY_STATUS
    case types::ServicePermission::UserStartable:
        return 0x0010; // SERVICE_START
    case types::ServicePermission::UserStoppable:
        return 0x0020; // SERVICE_STOP
    }
    // A value outside the three cases adds no right.
    return 0;
}

QStringList createArguments(const ServiceConfig& config)
{
    // For name svc, startup Auto and target C:/p/a.exe this gives: create svc type= own start=
    // auto binpath= "C:/p/a.exe". Each word is its own argument, and the quotes keep a target with
    // spaces one path.
    QStringList arguments{QStringLiteral("create"),
                          config.name,
                          QStringLiteral("type="),
                          QStringLiteral("own"),
                          QStringLiteral("start="),
                          scStartType(config.startup),
                          QStringLiteral("binpath="),
                          QLatin1Char('"') + config.target + QLatin1Char('"')};
    if (!config.displayName.isEmpty())
        arguments << QStringLiteral("displayname=") << config.displayName;
    // Dependencies go as one argument joined by "/", so {A, B} becomes depend= A/B.
    if (!config.depends.isEmpty())
        arguments << QStringLiteral("depend=") << config.depends.join(QLatin1Char('/'));
    return arguments;
}

} // namespace

QString scStartType(types::ServiceStartup startup)
{
    switch (startup) {
    case types::ServiceStartup::Manual:
        return QStringLiteral("demand");
    case types::ServiceStartup::Auto:
        return QStringLiteral("auto");
    case types::ServiceStartup::Delayed:
        return QStringLiteral("delayed-auto");
    case types::ServiceStartup::Disabled:
        break;
    }
    // Disabled and any value outside the enum both fall through to "disabled".
    return QStringLiteral("disabled");
}

bool serviceExists(const QString& name)
{
    // An empty name is refused before sc runs; after that, any failed query, whatever its cause,
    // counts as a missing service.
    if (name.isEmpty()) {
        qCCritical(actWinLog) << "Service name is empty";
        return false;
    }
    if (runServiceCommand(SystemTool::ServiceControl, {QStringLiteral("query"), name}))
        return true;
    qCInfo(actWinLog) << "Service does not exist:" << name;
    return false;
}

bool removeService(const QString& name)
{
    // Stop runs before delete, and its failure does not keep the delete from running.
    if (!runServiceCommand(SystemTool::NetCommand, {QStringLiteral("stop"), name}))
        qCWarning(actWinLog) << "Failed to stop service" << name;
    const bool deleted = runServiceCommand(SystemTool::ServiceControl, {QStringLiteral("delete"), name});
    if (!deleted)
        qCWarning(actWinLog) << "Failed to delete service" << name;
    return deleted;
}

bool createService(const ServiceConfig& config)
{
    if (config.name.isEmpty()) {
        qCCritical(actWinLog) << "Service name is empty";
        return false;
    }
    if (config.target.isEmpty()) {
        qCCritical(actWinLog) << "Service executable is empty";
        return false;
    }
    if (!runServiceCommand(SystemTool::ServiceControl, createArguments(config))) {
        qCWarning(actWinLog) << "Failed to create service" << config.name;
        return false;
    }
    // Only an automatic service starts now; a delayed one starts after the
    // automatic ones at the next boot.
    if (config.startup == types::ServiceStartup::Auto
        && !runServiceCommand(SystemTool::ServiceControl, {QStringLiteral("start"), config.name})) {
        qCWarning(actWinLog) << "Failed to start service" << config.name;
        return false;
    }
    return true;
}

bool setServicePermissions(const QString& name, const QList<types::ServicePermission>& permissions)
{
    if (name.isEmpty()) {
        qCCritical(actWinLog) << "Service name is empty";
        return false;
    }
    if (permissions.isEmpty()) {
        qCCritical(actWinLog) << "Permission list is empty";
        return false;
    }
    // The current descriptor text comes from sc sdshow; trimmed strips whitespace around it, such
    // as a trailing newline, before it is parsed.
    const std::optional<QString> current = runServiceTool(SystemTool::ServiceControl, {QStringLiteral("sdshow"), name});
    if (!current) {
        qCWarning(actWinLog) << "Failed to read service permissions" << name;
        return false;
    }
    const std::optional<QString> edited = addServicePermissions(current->trimmed(), permissions);
    if (!edited) {
        qCWarning(actWinLog) << "Failed to add new permissions for service" << name;
        return false;
    }
    if (!runServiceCommand(SystemTool::ServiceControl, {QStringLiteral("sdset"), name, *edited})) {
        qCWarning(actWinLog) << "Failed to set service permissions" << name;
        return false;
    }
    return true;
}

std::optional<QString> addServicePermissions(const QString& sddl, const QList<types::ServicePermission>& permissions)
{
    // One entry per trustee, in the trustees' order, holding every right it gets.
    std::map<QString, quint32> masks;
    // OR makes duplicates harmless: {UserQueryable, UserStartable, UserQueryable} gives 0x0004 |
    // 0x0010 = 0x0014 for the single trustee.
    for (const types::ServicePermission permission : permissions)
        masks[authenticatedUsers] |= permissionMask(permission);

    auto descriptor = winsim::SecurityDescriptor::parse(sddl);
    if (!descriptor) {
        qCWarning(actWinLog) << "Failed to convert SDDL string to security descriptor:" << descriptor.error().code
                             << descriptor.error().message;
        return std::nullopt;
    }
    for (const auto& [trustee, mask] : masks) {
        // A failed append ends the whole edit with no value, so sdset never runs on a partly
        // edited text.
        if (!descriptor->appendAllowedEntry(mask, trustee)) {
            qCWarning(actWinLog) << "Failed to get DACL information" << invalidAcl;
            return std::nullopt;
        }
    }
    return descriptor->toString();
}

} // namespace zentor::act::win

#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/win_service_action.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::act {

// "win-service": creates, starts and grants rights to a service at install;
// stops and deletes it at uninstall. Neither asks for a restart; the upgrade
// flag is not used.
ActionResult installService(const types::WinServiceAction& action);
ActionResult uninstallService(const types::WinServiceAction& action, bool upgrade);
// The check of the kind: a service of the action's name exists.
bool checkService(const types::WinServiceAction& action);

} // namespace zentor::act

// Services are changed only through the service control programs "sc" and
// "net", started by absolute path beside the running program, each argument
// one item, with 0 the only accepted exit code.
namespace zentor::act::win {

// What a service is created with, copied from its action. The description is
// carried but no command receives it.
struct ServiceConfig {
    QString name;
    QString target;
    QString displayName;
    QString description;
    types::ServiceStartup startup = types::ServiceStartup::Disabled;
    QStringList depends;
};

// Whether a service of that name is registered: the check of the kind, and
// the first step of an install.
bool serviceExists(const QString& name);

// Stops the service (a failure to stop only warns), then deletes it; true
// when the deletion succeeded.
bool removeService(const QString& name);

// Creates the service, and starts it when its startup is Auto; false when
// either fails (a service that fails to start stays created).
bool createService(const ServiceConfig& config);

// Grants Authenticated Users the rights of the permissions by editing the
// service's security descriptor.
bool setServicePermissions(const QString& name, const QList<types::ServicePermission>& permissions);

// The SDDL text with one access-allowed entry for Authenticated Users added
// at the end of its DACL, after every entry it has, deny entries included;
// existing entries are never looked at. No value when the text does not parse
// or has no DACL to add to.
std::optional<QString> addServicePermissions(const QString& sddl, const QList<types::ServicePermission>& permissions);

// The word after "start=": "demand", "auto", "delayed-auto", or "disabled".
QString scStartType(types::ServiceStartup startup);

} // namespace zentor::act::win

namespace zentor::act {

template <>
struct ActionExecutor<types::WinServiceAction>
    : ExecutorFunctions<&installService, &uninstallService, &checkService> {};

} // namespace zentor::act

#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zentor::types {

// How a Windows service starts ("manual", "auto", "delayed", "disabled").
enum class ServiceStartup : int {
    Manual = 0,
    Auto = 1,
    Delayed = 2,
    Disabled = 3,
};

// Rights on a service that ordinary users receive.
enum class ServicePermission : int {
    UserQueryable = 0,
    UserStartable = 1,
    UserStoppable = 2,
};

// The runs in which a named event is signalled.
enum class ActionStage : int {
    All = 0,
    Install = 1,
    Uninstall = 2,
};

// The words of the action enumerations: their form in meta/actions.json and
// in the registry's action rows. Exact, case-sensitive comparisons.

// "user-queryable", "user-startable", "user-stoppable", by enumerator number;
// built once before main and shared by everyone who reads or writes them.
extern const std::array<QString, 3> servicePermissionWords;

std::optional<ServiceStartup> serviceStartupFromWord(const QString& word);
// A number outside the enumeration gives "disabled", the record's default.
QString serviceStartupWord(ServiceStartup startup);

std::optional<ActionStage> actionStageFromWord(const QString& word);
// A number outside the enumeration gives "all", the record's default.
QString actionStageWord(ActionStage stage);

std::optional<ServicePermission> servicePermissionFromWord(const QString& word);
// A number outside the enumeration gives no word.
std::optional<QString> servicePermissionWord(ServicePermission permission);

// The registry types of a registry value, "REG_DWORD", "REG_QWORD" and
// "REG_SZ", by the index of WinRegistryAction::Value's alternative.
extern const std::array<QString, 3> registryValueTypeWords;

} // namespace zentor::types

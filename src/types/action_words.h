#pragma once

#include "types/action_records.h"

#include <QString>

#include <array>
#include <optional>

namespace zentor::types {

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

#pragma once

#include "winsim/registry_types.h"

#include <QString>
#include <expected>

namespace zentor::winsim {

// The registry of the simulated machine: one hive file per root in the folder
// "registry" of the system root, changed atomically under the hive's lock
// file so that several processes may use it at once. Sub-keys are written
// with "\" between key names ("SOFTWARE\V"), an empty sub-key is the root; an
// empty value name is the key's default value. Statuses are those of the
// Windows calls named with each function.

template <typename T>
using RegistryResult = std::expected<T, RegistryStatus>;

// RegOpenKeyEx: the key exists (FileNotFound when not).
RegistryResult<void> openRegistryKey(RegistryRoot root, const QString& subKey);

// RegCreateKeyEx: the key exists afterwards, created with its missing parents.
RegistryResult<void> createRegistryKey(RegistryRoot root, const QString& subKey);

// RegSetValueEx on an open key: sets or replaces the value, whatever its type
// and bytes; the key must exist (FileNotFound when not).
RegistryResult<void> setRegistryValue(RegistryRoot root, const QString& subKey, const QString& valueName,
                                      const RegistryValue& value);

// RegQueryValueEx: the value's type and bytes; FileNotFound for a missing key or value.
RegistryResult<RegistryValue> queryRegistryValue(RegistryRoot root, const QString& subKey, const QString& valueName);

// RegQueryInfoKey: the numbers of sub-keys and values of an existing key.
RegistryResult<RegistryKeyInfo> queryRegistryKeyInfo(RegistryRoot root, const QString& subKey);

// RegDeleteKey: removes a key with its values; a key that has sub-keys is not
// removed (AccessDenied), nor is a root.
RegistryResult<void> deleteRegistryKey(RegistryRoot root, const QString& subKey);

// RegDeleteKeyValue: removes one value; FileNotFound for a missing key or value.
RegistryResult<void> deleteRegistryValue(RegistryRoot root, const QString& subKey, const QString& valueName);

} // namespace zentor::winsim

#pragma once

#include "winsim/registry_data.h"
#include "winsim/registry_path.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The registry as the registry-value actions use it, by paths of the form
// "HKLM/SOFTWARE/Vendor/name": a root ("HKLM" or "HKCR", with case), the
// sub-key and the value name. A value name that is empty or "." names the key
// itself: its default value when written or read, the key when deleted or
// tested for existence.
namespace zentor::act::win {

using winsim::RegistryData;
using winsim::RegistryPath;

// Whether a value name is empty or ".", naming the key itself.
bool namesTheKey(const QString& valueName);

// No value for another root, or for a path with fewer than two "/".
std::optional<RegistryPath> parseRegistryPath(const QString& path);

// Sets the value with that type and bytes, creating its key with the missing
// parents first.
bool writeRegistryValue(const QString& path, quint32 type, const QByteArray& data);
bool writeRegistryDword(const QString& path, quint32 value);
bool writeRegistryQword(const QString& path, quint64 value);
bool writeRegistryString(const QString& path, const QString& text);

// Whether the entry exists, and whether that could be told.
struct RegistryEntryTest {
    bool exists = false;
    bool ok = false;
};
RegistryEntryTest registryEntryExists(const QString& path);

// Whether the key of the path (the value name is ignored) has neither sub-keys
// nor values, and whether that could be told; a missing key cannot be.
struct RegistryKeyEmptiness {
    bool empty = false;
    bool ok = false;
};
RegistryKeyEmptiness queryRegistryKeyEmpty(const QString& path);

// Deletes the named value, or for the key itself the key with its values
// unless it has sub-keys. An entry that is not there counts as deleted.
bool deleteRegistryEntry(const QString& path);

// The value's type and bytes; nothing when it cannot be read.
std::optional<winsim::RegistryValue> queryRegistryValue(const QString& path);

// The value as a text or a number; nothing when it cannot be read or is of
// another type.
std::optional<RegistryData> readRegistryValue(const QString& path);

} // namespace zentor::act::win

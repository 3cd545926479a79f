#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace zentor::winsim {

// The predefined keys that values are written under, by their Windows handle values.
enum class RegistryRoot : quint32 {
    ClassesRoot = 0x80000000u,
    LocalMachine = 0x80000002u,
};

// Windows' status codes of the registry calls, as the callers test and log them.
enum class RegistryStatus : int {
    Success = 0,
    FileNotFound = 2,
    AccessDenied = 5, // also: deleting a key that has sub-keys
    InvalidParameter = 87,
    RegistryCorrupt = 1015, // a hive that exists but cannot be made sense of
    RegistryIoFailed = 1016, // a hive that cannot be read, written or locked
};

// Windows' value types; the store keeps any type number it is given.
namespace RegistryType {
constexpr quint32 String = 1; // REG_SZ
constexpr quint32 Dword = 4; // REG_DWORD
constexpr quint32 Qword = 11; // REG_QWORD
} // namespace RegistryType

// A value as stored: its type and its bytes, whatever they are.
struct RegistryValue {
    quint32 type = 0;
    QByteArray data;

    bool operator==(const RegistryValue&) const = default;
};

// What RegQueryInfoKey tells of a key; a default value that has been set counts as a value.
struct RegistryKeyInfo {
    int subKeyCount = 0;
    int valueCount = 0;
};

} // namespace zentor::winsim

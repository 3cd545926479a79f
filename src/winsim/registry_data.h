#pragma once

#include "winsim/registry_types.h"

#include <QString>
#include <optional>
#include <variant>

namespace zentor::winsim {

// A value read back as the program uses it: a text (REG_SZ), a 32-bit
// (REG_DWORD) or a 64-bit (REG_QWORD) number.
using RegistryData = std::variant<QString, quint32, quint64>;

// The bytes written for each kind: 4 or 8 in the machine's byte order; the
// UTF-16 code units of a text, 2 × length bytes, without a terminating NUL.
RegistryValue registryDword(quint32 number);
RegistryValue registryQword(quint64 number);
RegistryValue registryString(const QString& text);

// The value as a text or number. A text ends at its first NUL, an odd last
// byte is no code unit; a number whose bytes are too few for its type reads as
// nothing rather than beyond them, more bytes than it needs are ignored; any
// other type reads as nothing.
std::optional<RegistryData> decodeRegistryValue(const RegistryValue& value);

} // namespace zentor::winsim

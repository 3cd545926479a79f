#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zentor::winsim {

// The rights field of a security-descriptor entry as a mask: two-letter
// rights ("RPWP", "FA"), or a number ("0x1f01ff", "983551"). No value when the
// text is neither; an empty text is the empty mask.
std::optional<quint32> parseAccessRights(const QString& text);

// The rights field for a mask as Windows writes it for single rights: their
// letters in ascending bit order (0x30 gives "RPWP"); "0x" and the mask in
// hexadecimal when a bit has no letter of its own.
QString formatAccessRights(quint32 mask);

// Whether the text names an account as a security descriptor may: one of the
// two-letter aliases ("AU", "SY", "BA", ...) or a SID in its "S-1-..." form.
bool isSecurityIdentifier(const QString& text);

} // namespace zentor::winsim

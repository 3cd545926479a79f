#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace zentor::util {

bool isHexDigit(QChar c);

// Whether every character of the text is ASCII.
bool isAscii(QStringView text);

// Whether every character of the text is one that a URL holds as it is
// (RFC 3986: ASCII letters, digits and "-._~:/?#[]@!$&'()*+,;="), or "%"
// and two hex digits.
bool holdsOnlyUrlCharacters(QStringView text);

// A part of a URL as typed (a path with its query and fragment, a user name
// or password) as the URL holds it: each character that a person sees but
// that a URL holds only encoded percent-encoded, as readers of typed URLs
// encode it (QUrl's tolerant reading, browsers): a blank, a character
// outside ASCII (in UTF-8), "\"", "<", ">", "{", "}", "|", "^" and "`", and a
// "%" that begins no encoding ("100%" is "100%25"). The rest stays as it is.
// None where the part holds a character that is not seen as itself (a
// control, format or invisible character, a blank other than the ASCII one)
// or a "\", which browsers read as "/".
std::optional<QString> encodedAsTyped(QStringView part);

// Why a URL does not hold the character, which is not seen as itself
// (types::firstUnseenCharacter), as a clause: "it holds a blank other than
// the ASCII one (U+00A0), ...".
QString unseenCharacterCause(char32_t code);

} // namespace zentor::util

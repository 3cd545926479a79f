#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zentor::types {

// Unicode's default-ignorable code points (Default_Ignorable_Code_Point of
// DerivedCoreProperties.txt): shown as nothing, whatever their category, and
// dropped by some readers (IDNA maps U+00AD and U+200B to nothing).
bool isDefaultIgnorable(char32_t code);

// Whether the code point shows as it is written: a letter, mark, number,
// punctuation or symbol that is not default-ignorable. Not a blank, a
// control, format or invisible character, a line or paragraph separator, a
// surrogate, nor a private-use or unassigned code point. Outside text that
// is shown or compared (a name, a path, a URL) is taken by what it may hold,
// and this is what each of its characters may be.
bool isShownAsWritten(char32_t code);

// The first code point of the text that does not show as it is written
// (isShownAsWritten), Unicode's blanks taken as shown; none if each does. A
// surrogate that pairs with nothing is refused.
std::optional<char32_t> firstUnshownCharacter(QStringView text);

// The text for a message or a log line, each code point that
// firstUnshownCharacter refuses written as "\xNN" (below U+0100), "\uNNNN"
// or "\UNNNNNNNN", so that it can neither turn, break, colour nor hide the
// line it is shown in.
QString withUnshownEscaped(QStringView text);

} // namespace zentor::types

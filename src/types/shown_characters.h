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

// The first code point of the text that is not seen as itself where no blank
// but the ASCII one belongs (a URL): one that firstUnshownCharacter refuses,
// or a blank other than the ASCII one (U+00A0, U+3000), which looks like it
// and is another character. None if each is seen so.
std::optional<char32_t> firstUnseenCharacter(QStringView text);

// The text for a message about what holds no blank but the ASCII one, each
// code point that firstUnseenCharacter refuses escaped as withUnshownEscaped
// escapes it ("\xa0", "\u3000"): a no-break space shown as a blank would
// hide why the text was refused.
QString withUnseenEscaped(QStringView text);

// The code point as Unicode names it: "U+00A0", "U+1F600".
QString unicodeNotation(char32_t code);

} // namespace zentor::types

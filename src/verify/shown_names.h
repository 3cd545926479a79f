#pragma once

#include "types/shown_characters.h"

namespace pkgverify {

// What the name of a payload entry (a file's or a link's path) and a link's
// target may hold: characters that show as they are written. Taken are
// letters, marks, numbers, punctuation, symbols and Unicode's space
// separators, each unless Unicode counts it default-ignorable (U+00AD,
// U+200B to U+200F, U+2060 to U+206F, U+FE00 to U+FE0F, U+FEFF, ...). Any
// other code point is refused: controls, format characters (U+202E shows
// "a\u202Etxt.exe" as "aexe.txt"), line and paragraph separators, a
// surrogate that pairs with nothing, private-use and unassigned code points.
// The first refused code point of the text, if any.
using zentor::types::firstUnshownCharacter;

// Whether the code point is a control (Unicode's category Cc: U+0000 to
// U+001F and U+007F to U+009F).
bool isControlCharacter(char32_t character);

// The text for a message, each code point that firstUnshownCharacter refuses
// escaped.
using zentor::types::withUnshownEscaped;

} // namespace pkgverify

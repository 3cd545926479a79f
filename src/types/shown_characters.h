#pragma once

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

} // namespace zentor::types

#include "verify/shown_names.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace pkgverify;

namespace {

// Not QString::fromUcs4, which takes a leading U+FEFF for a byte order mark.
QString ofCodePoint(char32_t character)
{
    if (!QChar::requiresSurrogates(character))
        return QString(QChar(character));
    return QString(QChar(QChar::highSurrogate(character))) + QChar(QChar::lowSurrogate(character));
}

} // namespace

// Taken by what a character is, whatever script it belongs to; refused where
// Unicode says it shows as something else or as nothing, even when its
// category alone would pass (the default-ignorable letters and marks).
TEST(ShownNames, TakesTheCharactersThatShowAsTheyAreWritten)
{
    const struct {
        char32_t character;
        const char* kind;
        bool shown;
    } cases[] = {
        {U'a', "Ll", true},
        {U'Z', "Lu", true},
        {U'7', "Nd", true},
        {U'_', "Pc", true},
        {U' ', "Zs", true},
        {U'~', "Sm", true},
        {0x00E9, "Ll, e acute", true},
        {0x0301, "Mn, combining acute", true},
        {0x00A0, "Zs, no-break space", true},
        {0x3000, "Zs, ideographic space", true},
        {0x00BD, "No, one half", true},
        {0x2160, "Nl, Roman numeral one", true},
        {0x65E5, "Lo, CJK", true},
        {0x1F600, "So, beyond the first plane", true},
        {0x0000, "Cc, NUL", false},
        {0x0009, "Cc, tab", false},
        {0x007F, "Cc, DEL", false},
        {0x0085, "Cc, next line", false},
        {0x202E, "Cf, right-to-left override", false},
        {0x2066, "Cf, left-to-right isolate", false},
        {0x061C, "Cf, Arabic letter mark", false},
        {0x00AD, "Cf, soft hyphen", false},
        {0x200B, "Cf, zero width space", false},
        {0xFEFF, "Cf, byte order mark", false},
        {0xE0041, "Cf, tag letter", false},
        {0x2028, "Zl, line separator", false},
        {0x2029, "Zp, paragraph separator", false},
        {0x3164, "Lo, default-ignorable Hangul filler", false},
        {0x115F, "Lo, default-ignorable Hangul choseong filler", false},
        {0x034F, "Mn, default-ignorable grapheme joiner", false},
        {0xFE0F, "Mn, default-ignorable variation selector", false},
        {0xE0100, "Mn, default-ignorable variation selector beyond the first plane", false},
        {0xD800, "Cs, a surrogate on its own", false},
        {0xE000, "Co, private use", false},
        {0x0378, "Cn, unassigned", false},
        {0xFFF0, "Cn, default-ignorable unassigned", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString name = QStringLiteral("a") + ofCodePoint(c.character) + QStringLiteral("b");
        EXPECT_EQ(firstUnshownCharacter(name), c.shown ? std::nullopt : std::optional<char32_t>(c.character));
    }
}

// Each refused code point is written out, the rest stays as it is; the
// first refused one is the one named.
TEST(ShownNames, EscapesWhatItRefusesForAMessage)
{
    const QString name = QStringLiteral("a\u202Etxt\u00E9\u0009\U0001F600\U000E0041.exe") + QChar(0xD800);
    EXPECT_EQ(firstUnshownCharacter(name), char32_t(0x202E));
    EXPECT_EQ(withUnshownEscaped(name), QStringLiteral("a\\u202etxt\u00E9\\x09\U0001F600\\U000e0041.exe\\ud800"));
    EXPECT_EQ(firstUnshownCharacter(u"plain name.txt"), std::nullopt);
    EXPECT_EQ(withUnshownEscaped(u"plain name.txt"), QStringLiteral("plain name.txt"));
}

/*
 * Decides which code points show as they are written, then reports or escapes the ones that do
 * not, for text used in messages. isShown accepts Unicode's blanks as well, while isSeenAsItself
 * accepts only the ASCII space. forEachCodePoint walks the UTF-16 text and pairs surrogates.
 * firstNotSeen and withNotSeenEscaped apply either test during that walk, and the four public
 * functions are built from them.
 */
#include "types/shown_characters.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>

namespace zentor::types {

namespace {

// Inclusive ranges, each given by its first and last code point; a single code point has both ends
// equal.
constexpr std::array<std::pair<char32_t, char32_t>, 17> defaultIgnorableRanges{{
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
}};

} // namespace

bool isDefaultIgnorable(char32_t code)
{
    // A linear scan; the code matches if any range holds it.
    return std::any_of(defaultIgnorableRanges.cbegin(), defaultIgnorableRanges.cend(),
                       [code](const auto& range) { return range.first <= code && code <= range.second; });
}

bool isShownAsWritten(char32_t code)
{
    // Only the listed letter, mark, number, punctuation and symbol categories can pass; every
    // other category, including blanks and controls, falls through to default.
    switch (QChar::category(code)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        // An ignorable code point whose category is listed above would otherwise pass.
        return !isDefaultIgnorable(code);
    default:
        return false;
    }
}

namespace {

// Unicode's blanks show as they are written too: a name may hold them.
bool isShown(char32_t character)
{
    return isShownAsWritten(character) || QChar::category(character) == QChar::Separator_Space;
}

// Calls take(code point, its UTF-16 units) for each code point of the text
// in order; a surrogate that pairs with nothing is taken as it is.
template <class Take>
void forEachCodePoint(QStringView text, Take take)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text[index];
        // A high surrogate is paired only when a low one follows; the extra increment then skips
        // the low one.
        if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            take(QChar::surrogateToUcs4(unit, text[index + 1]), text.mid(index, 2));
            ++index;
        } else {
            // A lone surrogate goes out as its own unit; its category is a surrogate category, so
            // both tests refuse it.
            take(char32_t(unit.unicode()), text.mid(index, 1));
        }
    }
}

// The first code point of the text that the test refuses.
template <class Seen>
std::optional<char32_t> firstNotSeen(QStringView text, Seen seen)
{
    std::optional<char32_t> first;
    forEachCodePoint(text, [&first, &seen](char32_t character, QStringView) {
        // The walk goes on after the first refusal, but the !first check keeps the earliest one.
        if (!first && !seen(character))
            first = character;
    });
    return first;
}

// The text with each code point that the test refuses escaped.
template <class Seen>
QString withNotSeenEscaped(QStringView text, Seen seen)
{
    QString shown;
    forEachCodePoint(text, [&shown, &seen](char32_t character, QStringView units) {
        if (seen(character))
            shown += units;
        else if (character < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(character), 2, 16, QLatin1Char('0'));
        else if (character < 0x10000)
            shown += QStringLiteral("\\u%1").arg(uint(character), 4, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\U%1").arg(uint(character), 8, 16, QLatin1Char('0'));
    });
    return shown;
}

// Seen as itself where no blank but the ASCII one belongs.
bool isSeenAsItself(char32_t character)
{
    // U+00A0 is a space separator, so isShown accepts it but this test refuses it.
    return character == U' ' || isShownAsWritten(character);
}

} // namespace

std::optional<char32_t> firstUnshownCharacter(QStringView text)
{
    return firstNotSeen(text, isShown);
}

QString withUnshownEscaped(QStringView text)
{
    return withNotSeenEscaped(text, isShown);
}

std::optional<char32_t> firstUnseenCharacter(QStringView text)
{
    return firstNotSeen(text, isSeenAsItself);
}

QString withUnseenEscaped(QStringView text)
{
    return withNotSeenEscaped(text, isSeenAsItself);
}

QString unicodeNotation(char32_t code)
{
    // Upper-case hex padded to at least four digits: 0xA0 gives "U+00A0", 0x1F600 gives "U+1F600".
    return QStringLiteral("U+%1").arg(QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

} // namespace zentor::types

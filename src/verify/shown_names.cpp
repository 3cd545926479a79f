#include "verify/shown_names.h"

#include "types/shown_characters.h"

#include <QChar>


namespace pkgverify {

namespace {

// Unicode's blanks show as they are written too: a name may hold them.
bool isShown(char32_t character)
{
    return zentor::types::isShownAsWritten(character) || QChar::category(character) == QChar::Separator_Space;
}

// Calls take(code point, its UTF-16 units) for each code point of the text
// in order; a surrogate that pairs with nothing is taken as it is.
template <class Take>
void forEachCodePoint(QStringView text, Take take)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text[index];
        if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            take(QChar::surrogateToUcs4(unit, text[index + 1]), text.mid(index, 2));
            ++index;
        } else {
            take(char32_t(unit.unicode()), text.mid(index, 1));
        }
    }
}

} // namespace

std::optional<char32_t> firstUnshownCharacter(QStringView text)
{
    std::optional<char32_t> first;
    forEachCodePoint(text, [&first](char32_t character, QStringView) {
        if (!first && !isShown(character))
            first = character;
    });
    return first;
}

bool isControlCharacter(char32_t character)
{
    return QChar::category(character) == QChar::Other_Control;
}

QString withUnshownEscaped(QStringView text)
{
    QString shown;
    forEachCodePoint(text, [&shown](char32_t character, QStringView units) {
        if (isShown(character))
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

} // namespace pkgverify

/*
 * Makes text safe to print by replacing each control character with a readable escape, and returns
 * text without such characters unchanged.
 */
#include "io/visible_text.h"

#include <algorithm>

namespace zentor::io {

namespace {

bool isControl(QChar character)
{
    const char16_t code = character.unicode();
    // C0 (below 0x20), DEL (0x7f) and the C1 range 0x80 to 0x9f count as control characters.
    // Everything from 0xa0 upward is printed as it is.
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

QString escaped(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        // Two hex digits, zero-padded: ESC (0x1b) gives "\x1b" and 0x9b gives "\x9b".
        return QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
    }
}

} // namespace

QString visibleText(const QString& text)
{
    // The common case of no control characters returns the original string without building a
    // copy.
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString visible;
    visible.reserve(text.size() + 8);
    for (const QChar character : text) {
        if (isControl(character))
            visible += escaped(character);
        else
            visible += character;
    }
    return visible;
}

} // namespace zentor::io

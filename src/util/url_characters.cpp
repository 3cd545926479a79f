/*
 * Checks and encodes text for URLs. It keeps a table of the ASCII characters a URL holds unencoded
 * and tests for hex digits and valid percent encodings. encodedAsTyped keeps a part that already
 * is URL text and otherwise percent-encodes what a person typed. unseenCharacterCause words why a
 * code point is refused.
 */
#include "util/url_characters.h"

#include "types/shown_characters.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace zentor::util {

namespace {

// The ASCII characters that a URL holds as they are (RFC 3986: unreserved,
// gen-delims and sub-delims); "%" begins an encoding and is judged apart.
constexpr std::array<bool, 128> urlCharacters = [] {
    std::array<bool, 128> table{};
    const char* const allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=";
    for (const char* each = allowed; *each != '\0'; ++each)
        table[size_t(*each)] = true;
    return table;
}();

// The ASCII characters that a person sees and a URL holds only encoded.
bool isEncodedWhereTyped(char16_t unit)
{
    // A blank, a quote, angle and curly brackets, a bar, a caret and a backtick are encoded rather
    // than refused.
    return QStringView(u" \"<>{}|^`").contains(QChar(unit));
}

bool beginsAnEncoding(QStringView text, qsizetype at)
{
    // Two hex digits must follow the "%". For "a%2" at 1 the check fails, since 1 + 2 is not below
    // the size 3.
    return at + 2 < text.size() && isHexDigit(text.at(at + 1)) && isHexDigit(text.at(at + 2));
}

void appendEncoded(QString& to, QStringView characters)
{
    // Encodes the UTF-8 bytes, so "é" becomes "%C3%A9" and a blank becomes "%20".
    to += QString::fromLatin1(characters.toUtf8().toPercentEncoding());
}

} // namespace

bool isHexDigit(QChar c)
{
    const char16_t unit = c.unicode();
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool holdsOnlyUrlCharacters(QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text.at(at).unicode();
        if (unit == u'%') {
            if (!beginsAnEncoding(text, at))
                return false;
            // Skips the two digits already checked.
            at += 2;
            continue;
        }
        if (unit >= 0x80 || !urlCharacters[unit])
            return false;
    }
    return true;
}

std::optional<QString> encodedAsTyped(QStringView part)
{
    // Most parts are a URL's characters already, and stay as they are.
    if (holdsOnlyUrlCharacters(part))
        return part.toString();
    QString encoded;
    encoded.reserve(part.size() * 3);
    for (qsizetype at = 0; at < part.size(); ++at) {
        const char16_t unit = part.at(at).unicode();
        if (unit == u'%') {
            // A valid "%41" keeps its "%", and the digits follow as URL characters. A lone "%"
            // becomes "%25", so "50%" gives "50%25".
            encoded += beginsAnEncoding(part, at) ? QStringLiteral("%") : QStringLiteral("%25");
        } else if (unit < 0x80 && urlCharacters[unit]) {
            encoded += QChar(unit);
        } else if (isEncodedWhereTyped(unit)) {
            appendEncoded(encoded, part.mid(at, 1));
        } else if (unit < 0x80) {
            return std::nullopt;
        } else {
            // One code point, of one or two UTF-16 units; a surrogate that
            // pairs with nothing is no character.
            char32_t code = unit;
            qsizetype units = 1;
            if (QChar::isHighSurrogate(unit) && at + 1 < part.size() && part.at(at + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(unit, part.at(at + 1).unicode());
                units = 2;
            }
            // Characters not shown as written are refused, not encoded.
            if (!types::isShownAsWritten(code))
                return std::nullopt;
            const QStringView character = part.mid(at, units);
            appendEncoded(encoded, character);
            // Steps past the low surrogate of a pair, which the loop's increment alone does not
            // cover.
            at += units - 1;
        }
    }
    return encoded;
}

QString unseenCharacterCause(char32_t code)
{
    const QString notation = types::unicodeNotation(code);
    switch (QChar::category(code)) {
    case QChar::Other_Control:
        return QStringLiteral("it holds a control character (%1)").arg(notation);
    case QChar::Separator_Space:
        return QStringLiteral("it holds a blank other than the ASCII one (%1), which looks like a blank and is "
                              "another character").arg(notation);
    default:
        return QStringLiteral("it holds a character that is not seen as itself (%1)").arg(notation);
    }
}

} // namespace zentor::util

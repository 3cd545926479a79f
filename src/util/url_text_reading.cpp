#include "util/url_text_reading.h"

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <utility>

namespace zentor::util {

namespace {

// The byte that "%XX" at the index encodes; none where the text holds no
// such encoding there.
std::optional<char> percentEncodedByteAt(const QString& typed, qsizetype at)
{
    if (at + 2 >= typed.size() || typed.at(at) != QLatin1Char('%'))
        return std::nullopt;
    const auto digit = [](QChar c) { return QStringLiteral("0123456789abcdef").indexOf(c.toLower()); };
    const qsizetype high = digit(typed.at(at + 1));
    const qsizetype low = digit(typed.at(at + 2));
    if (high < 0 || low < 0)
        return std::nullopt;
    return char(high * 16 + low);
}

// How many bytes the UTF-8 sequence that begins with the byte holds; 0 for
// a byte that begins none.
int sequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

struct ReadCharacter {
    QString text;
    qsizetype typedLength = 1;
};

// "%u" and four hex digits at the index: a UTF-16 unit, as servers of
// Windows (IIS) and JavaScript's unescape read it ("%u0040" is "@"); none
// where the text holds no such escape there, or one of half a pair.
std::optional<ReadCharacter> unicodeEscapeAt(const QString& typed, qsizetype at)
{
    if (at + 5 >= typed.size() || typed.at(at) != QLatin1Char('%') || typed.at(at + 1).toLower() != QLatin1Char('u'))
        return std::nullopt;
    const QString digits = typed.mid(at + 2, 4);
    const auto isHexDigit = [](QChar c) { return QStringLiteral("0123456789abcdefABCDEF").contains(c); };
    if (!std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    const ushort unit = digits.toUShort(nullptr, 16);
    if (QChar::isSurrogate(unit))
        return std::nullopt;
    return ReadCharacter{.text = QString(QChar(unit)), .typedLength = 6};
}

// One character of UTF-8 encoded as "%XX" groups at the index; none where
// the groups there are no whole character of UTF-8.
std::optional<ReadCharacter> percentEncodedCharacterAt(const QString& typed, qsizetype at)
{
    if (std::optional<ReadCharacter> unit = unicodeEscapeAt(typed, at))
        return unit;
    const std::optional<char> lead = percentEncodedByteAt(typed, at);
    if (!lead)
        return std::nullopt;
    const int length = sequenceLength(uchar(*lead));
    if (length == 0)
        return std::nullopt;
    QByteArray bytes(1, *lead);
    for (int next = 1; next < length; ++next) {
        const std::optional<char> byte = percentEncodedByteAt(typed, at + 3 * next);
        if (!byte || (uchar(*byte) & 0xC0) != 0x80)
            return std::nullopt;
        bytes.append(*byte);
    }
    const QString character = QString::fromUtf8(bytes);
    if (character.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return ReadCharacter{.text = character, .typedLength = 3 * length};
}

ReadCharacter characterAt(const QString& typed, qsizetype at)
{
    if (std::optional<ReadCharacter> decoded = percentEncodedCharacterAt(typed, at))
        return *decoded;
    const bool pair = typed.at(at).isHighSurrogate() && at + 1 < typed.size() && typed.at(at + 1).isLowSurrogate();
    const qsizetype length = pair ? 2 : 1;
    return ReadCharacter{.text = typed.mid(at, length), .typedLength = length};
}

// What a person takes for "@" where a reader of URLs does not.
const QChar circledSmallA(0x24D0);

struct Reading {
    QString text;
    // One index into the text read for each character, then its length.
    QVector<qsizetype> sources;
};

// One reading of the text: each encoded character decoded, each character
// in its compatibility form.
Reading readOnce(const QString& typed)
{
    Reading once;
    once.text.reserve(typed.size());
    once.sources.reserve(typed.size() + 1);
    for (qsizetype at = 0; at < typed.size();) {
        // ASCII is its own compatibility form; only "%" may begin more.
        if (const QChar plain = typed.at(at); plain.unicode() < 0x80 && plain != QLatin1Char('%')) {
            once.text += plain;
            once.sources.append(at++);
            continue;
        }
        const ReadCharacter character = characterAt(typed, at);
        const QString read = character.text.size() == 1 && character.text.at(0).unicode() < 0x80
            ? character.text
            : character.text == circledSmallA ? QStringLiteral("@")
                                              : character.text.normalized(QString::NormalizationForm_KC);
        once.text += read;
        once.sources.insert(once.sources.size(), read.size(), at);
        at += character.typedLength;
    }
    once.sources.append(typed.size());
    return once;
}

// Whether another reading would decode something: a reading leaves each
// character in a form that a further one keeps.
bool holdsEncodedCharacter(const QString& text)
{
    for (qsizetype at = text.indexOf(QLatin1Char('%')); at >= 0; at = text.indexOf(QLatin1Char('%'), at + 1)) {
        if (percentEncodedCharacterAt(text, at))
            return true;
    }
    return false;
}

} // namespace

UrlTextReading::UrlTextReading(const QString& typed)
{
    Reading first = readOnce(typed);
    reading = std::move(first.text);
    sources = std::move(first.sources);
    for (int made = 1; holdsEncodedCharacter(reading); ++made) {
        if (made == maximumReadings) {
            // Still encoded: what a further reading makes of it is beyond
            // telling.
            for (qsizetype at = 0; at < reading.size(); ++at) {
                if (percentEncodedByteAt(reading, at) || unicodeEscapeAt(reading, at))
                    reading.replace(at, 1, QStringLiteral("@"));
            }
            return;
        }
        Reading next = readOnce(reading);
        for (qsizetype& source : next.sources)
            source = sources.at(source);
        reading = std::move(next.text);
        sources = std::move(next.sources);
    }
}

bool eachAtIsAParameterValue(QStringView queryOrFragment)
{
    bool inValue = false;
    bool anyAt = false;
    for (const QChar c : queryOrFragment) {
        if (c == u'=') {
            inValue = true;
        } else if (c == u'&' || c == u';' || c == u'?' || c == u'#') {
            inValue = false;
        } else if (c == u'@') {
            if (!inValue)
                return false;
            anyAt = true;
        }
    }
    return anyAt;
}

} // namespace zentor::util

#include "settings/ini_value_text.h"

#include <QStringList>
#include <QVector>

#include <optional>

namespace zentor {

namespace {

bool isHexDigit(char16_t character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f')
        || (character >= 'A' && character <= 'F');
}

// The value of an octal or hexadecimal digit.
uint digitValue(char digit)
{
    if (digit >= 'a')
        return uint(digit - 'a' + 10);
    if (digit >= 'A')
        return uint(digit - 'A' + 10);
    return uint(digit - '0');
}

bool isBlank(char character)
{
    return character == ' ' || character == '\t';
}

// The character that a one-letter escape names; none for another letter.
std::optional<char16_t> namedEscape(char letter)
{
    switch (letter) {
    case 'a':
        return u'\a';
    case 'b':
        return u'\b';
    case 'f':
        return u'\f';
    case 'n':
        return u'\n';
    case 'r':
        return u'\r';
    case 't':
        return u'\t';
    case 'v':
        return u'\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return char16_t(letter);
    default:
        return std::nullopt;
    }
}

// The bytes of the UTF-8 character that begins with the byte.
qsizetype utf8Length(char first)
{
    const auto byte = static_cast<unsigned char>(first);
    if (byte >= 0xF0)
        return 4;
    if (byte >= 0xE0)
        return 3;
    if (byte >= 0xC0)
        return 2;
    return 1;
}

// Reads a value's text as the INI reader of Qt's settings does
// (QSettingsPrivate::iniUnescapedStringList), and stops at what it would
// read otherwise than it looks.
class ValueReader {
public:
    explicit ValueReader(const QByteArray& text) : text(text) {}

    std::expected<QVariant, IniValueFault> read()
    {
        skipBlanks();
        while (at < text.size()) {
            // Nothing but a "," or the end may follow a closing quote: the
            // reader would run the rest on into the quoted text.
            if (quoteClosed && text.at(at) != ',')
                return std::unexpected(IniValueFault{.kind = IniValueFault::Kind::Quote, .written = rest()});
            std::optional<IniValueFault> fault;
            switch (text.at(at)) {
            case '\\':
                fault = readEscape();
                break;
            case '"':
                fault = readQuote();
                break;
            case ',':
                if (!quoted) {
                    endElement();
                    break;
                }
                [[fallthrough]];
            default:
                fault = readPlain();
            }
            if (fault)
                return std::unexpected(*fault);
        }
        // The line tells a quote that it does not close.
        if (quoted)
            return std::unexpected(IniValueFault{.kind = IniValueFault::Kind::Quote, .written = rest()});
        if (!elementQuoted)
            chopTrailingBlanks();
        elements.append(element);
        // An escape of half a character beyond 16 bits that no other half
        // completes ("\xd800") is named alone: the value may hold a login.
        for (const HalfEscape& half : std::as_const(halfEscapes)) {
            if (!isCompleted(elements.at(half.element), half.position))
                return std::unexpected(IniValueFault{.kind = IniValueFault::Kind::Escape, .written = half.written});
        }
        if (!isList)
            return typedValue(element);
        QStringList texts;
        for (const QString& each : std::as_const(elements)) {
            std::expected<QVariant, IniValueFault> value = typedValue(each);
            if (!value)
                return value;
            // "@Invalid()" in a list is no text.
            if (value->isNull())
                return std::unexpected(IniValueFault{.kind = IniValueFault::Kind::Typed, .written = each});
            texts.append(value->toString());
        }
        return QVariant(texts);
    }

private:
    void skipBlanks()
    {
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
        chopLimit = element.size();
    }

    // Blanks at the end of an element that is not quoted are dropped, not
    // those that an escape wrote.
    void chopTrailingBlanks()
    {
        while (element.size() > chopLimit && (element.back() == u' ' || element.back() == u'\t'))
            element.chop(1);
    }

    void endElement()
    {
        if (!elementQuoted)
            chopTrailingBlanks();
        isList = true;
        elements.append(element);
        element.clear();
        elementQuoted = false;
        elementHasText = false;
        quoteClosed = false;
        ++at;
        skipBlanks();
    }

    QString rest() const { return QString::fromUtf8(text.mid(at)); }

    std::optional<IniValueFault> readEscape()
    {
        const qsizetype start = at++;
        const auto fault = [this, start] {
            return IniValueFault{.kind = IniValueFault::Kind::Escape,
                                 .written = QString::fromUtf8(text.mid(start, at - start))};
        };
        if (at >= text.size())
            return fault();
        const char letter = text.at(at++);
        if (const std::optional<char16_t> named = namedEscape(letter)) {
            element += QChar(*named);
        } else if ((letter == 'x' && at < text.size() && isHexDigit(char16_t(text.at(at))))
                   || (letter >= '0' && letter <= '7')) {
            // As many digits as follow: the writer escapes a digit after one
            // ("\xe9\x31" for "é1").
            const bool hex = letter == 'x';
            uint code = hex ? 0 : uint(letter - '0');
            bool cut = false;
            while (at < text.size()
                   && (hex ? isHexDigit(char16_t(text.at(at))) : text.at(at) >= '0' && text.at(at) <= '7')) {
                code = code * (hex ? 16 : 8) + digitValue(text.at(at));
                cut = cut || code > 0xFFFF;
                ++at;
            }
            // The reader keeps the last 16 bits of a code beyond them.
            if (cut)
                return fault();
            if (QChar::isSurrogate(code))
                halfEscapes.append({.element = elements.size(),
                                    .position = element.size(),
                                    .written = QString::fromUtf8(text.mid(start, at - start))});
            element += QChar(char16_t(code));
        } else {
            // The reader drops the "\" and the byte after it, the first of
            // a character outside ASCII too.
            at = std::min(qsizetype(text.size()), at - 1 + utf8Length(letter));
            return fault();
        }
        elementHasText = true;
        chopLimit = element.size();
        return std::nullopt;
    }

    std::optional<IniValueFault> readQuote()
    {
        // Only a quote around a whole element is read as it looks.
        if (!quoted && elementHasText)
            return IniValueFault{.kind = IniValueFault::Kind::Quote, .written = rest()};
        ++at;
        elementQuoted = true;
        quoted = !quoted;
        if (!quoted) {
            quoteClosed = true;
            skipBlanks();
        }
        return std::nullopt;
    }

    std::optional<IniValueFault> readPlain()
    {
        qsizetype end = at + 1;
        while (end < text.size() && text.at(end) != '\\' && text.at(end) != '"' && text.at(end) != ',')
            ++end;
        // Within this part alone: a look to the value's end for each part
        // of a long list took minutes at every start.
        if (!quoted) {
            for (qsizetype hash = at; hash < end; ++hash) {
                if (text.at(hash) == '#' && hash > 0 && isBlank(text.at(hash - 1)))
                    return IniValueFault{.kind = IniValueFault::Kind::Hash, .written = QString::fromUtf8(text.mid(hash))};
            }
        }
        element += QString::fromUtf8(text.constData() + at, int(end - at));
        elementHasText = true;
        at = end;
        return std::nullopt;
    }

    // A text as the reader takes it (QSettingsPrivate::stringToVariant):
    // "@" begins a value of a type of Qt's, which a text that begins with
    // "@" escapes as "@@".
    static std::expected<QVariant, IniValueFault> typedValue(const QString& text)
    {
        if (!text.startsWith(QLatin1Char('@')))
            return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
        if (text.endsWith(QLatin1Char(')'))) {
            if (text == QLatin1String("@Invalid()"))
                return QVariant();
            // Written for a text that holds a NUL character.
            if (text.startsWith(QLatin1String("@String(")))
                return QVariant(QString(text.mid(8, text.size() - 9)));
            for (const char* type : {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
                if (text.startsWith(QLatin1String(type)))
                    return std::unexpected(IniValueFault{.kind = IniValueFault::Kind::Typed, .written = text});
            }
        }
        return QVariant(text.startsWith(QLatin1String("@@")) ? text.mid(1) : text);
    }

    // Whether the half of a character beyond 16 bits at the position has its
    // other half beside it.
    static bool isCompleted(const QString& text, qsizetype position)
    {
        if (text.at(position).isHighSurrogate())
            return position + 1 < text.size() && text.at(position + 1).isLowSurrogate();
        return position > 0 && text.at(position - 1).isHighSurrogate();
    }

    // An escape that wrote half a character beyond 16 bits.
    struct HalfEscape {
        qsizetype element; // the index of the text in the list
        qsizetype position; // of the half in that text
        QString written;
    };

    const QByteArray& text;
    qsizetype at = 0;
    QVector<HalfEscape> halfEscapes;
    QStringList elements;
    bool isList = false;
    // Not null: the reader gives an empty text for an empty value, which is
    // a value (QVariant::isNull is false), not none.
    QString element = QLatin1String("");
    bool quoted = false;        // within double quotes
    bool elementQuoted = false; // the element has had a quote
    bool elementHasText = false;
    bool quoteClosed = false;   // the element's quote has closed
    qsizetype chopLimit = 0;
};

bool isUnshownForWriting(char16_t character)
{
    return character <= 0x1F || (character >= 0x7F && character <= 0x9F) || character == 0xFEFF;
}

// One text as the reader's writer escapes it
// (QSettingsPrivate::iniEscapedString), characters outside ASCII as UTF-8.
QByteArray escapedText(const QString& value)
{
    QString text = value;
    if (text.contains(QChar::Null))
        text = QLatin1String("@String(") + text + QLatin1Char(')');
    else if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));

    QByteArray written;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t character = text.at(at).unicode();
        // A "#" after a blank would look like a comment.
        if (character == ';' || character == ',' || character == '='
            || (character == '#' && at > 0 && text.at(at - 1) == u' '))
            needsQuotes = true;
        // The reader takes every hex digit after "\x" for part of its code.
        if (escapeNextIfDigit && isHexDigit(character)) {
            written += "\\x" + QByteArray::number(character, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (character) {
        case u'\0':
            written += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            written += "\\a";
            break;
        case u'\b':
            written += "\\b";
            break;
        case u'\f':
            written += "\\f";
            break;
        case u'\n':
            written += "\\n";
            break;
        case u'\r':
            written += "\\r";
            break;
        case u'\t':
            written += "\\t";
            break;
        case u'\v':
            written += "\\v";
            break;
        case u'"':
        case u'\\':
            written += '\\';
            written += char(character);
            break;
        default:
            if (isUnshownForWriting(character)) {
                written += "\\x" + QByteArray::number(character, 16);
                escapeNextIfDigit = true;
            } else if (character < 0x80) {
                written += char(character);
            } else {
                // A character beyond 16 bits whole, from both its halves.
                const bool pair = QChar::isHighSurrogate(character) && at + 1 < text.size()
                    && text.at(at + 1).isLowSurrogate();
                written += text.mid(at, pair ? 2 : 1).toUtf8();
                at += pair ? 1 : 0;
            }
        }
    }
    // A "#" that begins a text of a list stands after the blank of ", ".
    if (needsQuotes || written.startsWith(' ') || written.endsWith(' ') || written.startsWith('#'))
        return '"' + written + '"';
    return written;
}

} // namespace

std::expected<QVariant, IniValueFault> readIniValue(const QByteArray& text)
{
    return ValueReader(text).read();
}

QByteArray iniValueText(const QVariant& value)
{
    if (value.userType() == QMetaType::QStringList) {
        const QStringList texts = value.toStringList();
        if (texts.isEmpty())
            return QByteArrayLiteral("@Invalid()");
        if (texts.size() == 1)
            return escapedText(texts.first());
        QByteArrayList written;
        for (const QString& text : texts)
            written.append(escapedText(text));
        return written.join(", ");
    }
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    return escapedText(value.toString());
}

} // namespace zentor

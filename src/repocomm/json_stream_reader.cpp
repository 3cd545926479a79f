/*
 * Reads JSON from a QIODevice as a pull parser: each next() consumes bytes up to one token and
 * reports it, keeping the open containers on a stack and in expect what may come next. Bytes
 * arrive in chunks through fill, and bufferOffset plus pos keep every error offset counted from
 * the start of the device. Strings are decoded to UTF-16 in units, counted against
 * maximumTextLength, and copied to textValue only while keepText is set, which skipValue clears.
 * The first error is kept with its byte offset, and once a token is Invalid every later next()
 * returns Invalid.
 */
#include "repocomm/json_stream_reader.h"

#include <charconv>
#include <cstring>

namespace zentor::repocomm {

namespace {

// A plain run in readString is scanned only within the current buffer, so a run that crosses a
// chunk boundary is appended in several pieces.
constexpr qint64 chunkSize = 64 * 1024;

bool isWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

JsonStreamReader::JsonStreamReader(QIODevice& device, Scope scope, qsizetype maximumTextLength)
    : device(device), scope(scope), maximumTextLength(maximumTextLength)
{
}

// Runs only once pos reaches the end of the buffer. It adds the consumed bytes to bufferOffset
// before pos resets, so positions stay absolute. A read of zero or fewer bytes ends input for
// good, and a negative one records the device's error, which fail then keeps in place of any later
// parse message.
bool JsonStreamReader::fill()
{
    if (atEnd)
        return false;
    bufferOffset += pos;
    pos = 0;
    buffer.resize(chunkSize);
    const qint64 read = device.read(buffer.data(), chunkSize);
    if (read <= 0) {
        buffer.clear();
        atEnd = true;
        if (read < 0)
            error = QStringLiteral("the file cannot be read: %1").arg(device.errorString());
        return false;
    }
    buffer.resize(read);
    return true;
}

// Bytes come back as 0 to 255, so a byte such as 0xef can never be mistaken for the -1 that marks
// the end of input.
int JsonStreamReader::peek()
{
    if (pos == buffer.size() && !fill())
        return -1;
    return static_cast<unsigned char>(buffer[pos]);
}

// Moves pos only when a byte was there, so each take at the end of input keeps returning -1.
int JsonStreamReader::take()
{
    const int c = peek();
    if (c >= 0)
        ++pos;
    return c;
}

void JsonStreamReader::skipWhiteSpace()
{
    while (isWhiteSpace(peek()))
        ++pos;
}

JsonStreamReader::Token JsonStreamReader::fail(const QString& what)
{
    return fail(what, position());
}

// Only the first message is kept. A later failure still sets the token to Invalid but leaves the
// earlier text and offset alone.
JsonStreamReader::Token JsonStreamReader::fail(const QString& what, qint64 offset)
{
    // A read error of the device is the fault, wherever it showed.
    if (error.isEmpty())
        error = QStringLiteral("%1 at byte %2").arg(what, QString::number(offset));
    current = Token::Invalid;
    return current;
}

// Counts UTF-16 units of the current string. With a maximum of 3, the fourth unit of "abcd" fails,
// and the error names the token's start rather than the unit that went over.
bool JsonStreamReader::lengthen(qsizetype units)
{
    textLength += units;
    if (textLength <= maximumTextLength)
        return true;
    overlongText = true;
    fail(QStringLiteral("a text of more than %1 characters").arg(maximumTextLength), tokenOffset);
    return false;
}

// After a complete value, nothing may follow at the top level, and a comma or closer must follow
// inside a container.
void JsonStreamReader::valueDone()
{
    expect = containers.empty() ? Expect::End : Expect::CommaOrEnd;
}

JsonStreamReader::Token JsonStreamReader::next()
{
    // Before the first token current is also Invalid, which the empty-document check below relies
    // on, so only a started reader treats Invalid as final.
    if (current == Token::Invalid && started)
        return current;
    if (!started) {
        started = true;
        // Only in document scope and only at the very start. A leading 0xef must be followed by
        // the rest of the mark, and the error points at the byte that differed.
        if (scope == Scope::Document && peek() == 0xef) {
            const QByteArray mark("\xef\xbb\xbf");
            for (const char byte : mark) {
                if (take() != static_cast<unsigned char>(byte))
                    return fail(QStringLiteral("invalid byte order mark"), position() - 1);
            }
        }
    }
    skipWhiteSpace();
    tokenOffset = position();
    const int c = peek();
    if (c < 0) {
        // End of input is fine only after a complete top-level value. With no token read yet it is
        // reported as an empty document.
        if (expect == Expect::End)
            return current = Token::End;
        return fail(current == Token::Invalid ? QStringLiteral("empty document")
                                              : QStringLiteral("unexpected end of the document"));
    }
    switch (expect) {
    case Expect::End:
        return fail(QStringLiteral("text after the end of the document"));
    case Expect::CommaOrEnd:
        if (c == ',') {
            // The comma is consumed and the call repeats for the name or value that must follow.
            // Because expect is then Value, "[1,]" fails with "expected a value" rather than
            // closing the array.
            ++pos;
            expect = containers.back() == '{' ? Expect::Name : Expect::Value;
            return next();
        }
        // A closer that does not match its container, as in "[1}", fails inside endContainer.
        if (c == '}' || c == ']')
            return endContainer(static_cast<char>(c));
        return fail(containers.back() == '{' ? QStringLiteral("expected ',' or '}'") : QStringLiteral("expected ',' or ']'"));
    case Expect::NameOrEndObject:
        if (c == '}')
            return endContainer('}');
        return readName();
    case Expect::Name:
        return readName();
    case Expect::ValueOrEndArray:
        if (c == ']')
            return endContainer(']');
        return readValue();
    case Expect::Value:
        return readValue();
    }
    // Every Expect value returns above, so this line only guards the switch.
    return fail(QStringLiteral("unexpected state"));
}

JsonStreamReader::Token JsonStreamReader::endContainer(char closing)
{
    const char opening = closing == '}' ? '{' : '[';
    // Checks the stack before consuming the byte, so a stray closer leaves pos at the byte that
    // the error names.
    if (containers.empty() || containers.back() != opening)
        return fail(QStringLiteral("unexpected '%1'").arg(QLatin1Char(closing)));
    ++pos;
    containers.pop_back();
    valueDone();
    return current = closing == '}' ? Token::EndObject : Token::EndArray;
}

JsonStreamReader::Token JsonStreamReader::readName()
{
    if (peek() != '"')
        return fail(QStringLiteral("expected a name in quotes"));
    ++pos;
    // On failure current is already Invalid, because fail set it.
    if (!readString(keepText))
        return current;
    skipWhiteSpace();
    // The colon is consumed here together with the name, so the next call reads the name's value
    // directly.
    if (take() != ':')
        return fail(QStringLiteral("expected ':' after a name"));
    expect = Expect::Value;
    return current = Token::Name;
}

JsonStreamReader::Token JsonStreamReader::readValue()
{
    const int c = peek();
    const bool topOfDocument = containers.empty() && scope == Scope::Document;
    // In document scope a bare top-level scalar such as "42" is refused.
    if (topOfDocument && c != '{' && c != '[')
        return fail(QStringLiteral("the document is neither an object nor an array"));
    switch (c) {
    case '{':
    case '[':
        // The check comes before the push, so no more than maxDepth containers are ever open.
        if (int(containers.size()) == maxDepth)
            return fail(QStringLiteral("values nested more than %1 deep").arg(maxDepth));
        ++pos;
        containers.push_back(static_cast<char>(c));
        expect = c == '{' ? Expect::NameOrEndObject : Expect::ValueOrEndArray;
        return current = c == '{' ? Token::BeginObject : Token::BeginArray;
    case '"':
        ++pos;
        if (!readString(keepText))
            return current;
        valueDone();
        return current = Token::String;
    case 't':
        return readLiteral("true", Token::True);
    case 'f':
        return readLiteral("false", Token::False);
    case 'n':
        return readLiteral("null", Token::Null);
    default:
        // A leading '.' is allowed because readNumber accepts ".5".
        if (c == '-' || c == '.' || isDigit(c))
            return readNumber();
        return fail(QStringLiteral("expected a value"));
    }
}

JsonStreamReader::Token JsonStreamReader::readLiteral(const char* word, Token token)
{
    for (const char* letter = word; *letter; ++letter) {
        // Letters are compared one at a time, so "tru" at the end of input fails at the literal's
        // start. Text glued on, as in "trueX", is caught by the next call instead.
        if (take() != static_cast<unsigned char>(*letter))
            return fail(QStringLiteral("invalid literal, expected %1").arg(QLatin1String(word)), tokenOffset);
    }
    valueDone();
    return current = token;
}

// Numbers as Qt's reader, which read repositories' lists before, takes
// them: JSON's grammar, except that the digits before or after the point may
// be left out ("1.", ".5", "-.5") as long as one digit remains.
JsonStreamReader::Token JsonStreamReader::readNumber()
{
    numberText.clear();
    const auto digits = [this] {
        std::size_t count = 0;
        while (isDigit(peek())) {
            numberText.push_back(static_cast<char>(take()));
            ++count;
        }
        return count;
    };
    if (peek() == '-')
        numberText.push_back(static_cast<char>(take()));
    if (peek() == '0') {
        numberText.push_back(static_cast<char>(take()));
        // "01" fails here, while "0.5" and "0" pass.
        if (isDigit(peek()))
            return fail(QStringLiteral("invalid number: a leading zero"), tokenOffset);
    } else {
        // May take no digit at all, as in "-.5". from_chars decides below whether a digit remains.
        digits();
    }
    // Stays true only without a point or an exponent. "1e2" therefore gets a numberValue but no
    // integerValue.
    bool whole = true;
    if (peek() == '.') {
        whole = false;
        numberText.push_back(static_cast<char>(take()));
        digits();
    }
    if (peek() == 'e' || peek() == 'E') {
        whole = false;
        numberText.push_back(static_cast<char>(take()));
        if (peek() == '+' || peek() == '-')
            numberText.push_back(static_cast<char>(take()));
        if (digits() == 0)
            return fail(QStringLiteral("invalid number: no digit in the exponent"), tokenOffset);
    }
    // from_chars takes a point with digits on either side and refuses one
    // without any ("-", ".", "-.e1").
    const char* first = numberText.data();
    const char* last = first + numberText.size();
    const std::from_chars_result converted = std::from_chars(first, last, numberValue);
    // A partly parsed text also fails here, since ptr must reach the end of numberText.
    if (converted.ec == std::errc::invalid_argument || converted.ptr != last)
        return fail(QStringLiteral("invalid number"), tokenOffset);
    // A text that parses but cannot be held, such as "1e999", is reported separately.
    if (converted.ec != std::errc())
        return fail(QStringLiteral("number out of range"), tokenOffset);
    integerValue.reset();
    long long integer = 0;
    // A whole number beyond long long, such as 9223372036854775808, keeps its numberValue but
    // leaves integerValue empty.
    if (whole && std::from_chars(first, last, integer).ec == std::errc())
        integerValue = integer;
    valueDone();
    return current = Token::Number;
}

// After the opening quote; on success the closing quote is read.
bool JsonStreamReader::readString(bool keep)
{
    units.clear();
    textLength = 0;
    // Qt's reader took a string without escapes as UTF-8 text, which drops
    // one U+FEFF at its very start; one with an escape kept every unit.
    bool escaped = false;
    bool leadingMark = false;
    for (;;) {
        // The plain part up to the next quote, escape or non-ASCII byte,
        // taken at once. Control characters are kept as they stand, as Qt's
        // reader kept them.
        const int start = pos;
        while (pos < buffer.size()) {
            const unsigned char byte = static_cast<unsigned char>(buffer[pos]);
            if (byte == '"' || byte == '\\' || byte >= 0x80)
                break;
            ++pos;
        }
        if (keep)
            units.append(buffer.constData() + start, buffer.constData() + pos);
        // Counts the run even when keep is false, so skipped strings that are too long still fail.
        if (!lengthen(pos - start))
            return false;
        const int c = take();
        if (c < 0) {
            fail(QStringLiteral("unexpected end of the document in a string"));
            return false;
        }
        if (c == '"')
            break;
        if (c == '\\') {
            escaped = true;
            if (!readEscape(keep))
                return false;
        } else if (c >= 0x80) {
            const bool first = units.empty();
            if (!readUtf8Sequence(c, keep))
                return false;
            // Set only when the string's very first decoded character is U+FEFF from raw UTF-8. An
            // escape anywhere in the string cancels the drop below.
            leadingMark = leadingMark || (first && keep && units.size() == 1 && units.front() == u'\xfeff');
        } else {
            // Reached when a plain ASCII byte starts a new chunk: the run loop stopped at the
            // buffer's end, and take refilled it.
            if (!lengthen(1))
                return false;
            if (keep)
                units.push_back(static_cast<char16_t>(c));
        }
    }
    if (keep) {
        const std::size_t dropped = leadingMark && !escaped ? 1 : 0;
        textValue = QString(reinterpret_cast<const QChar*>(units.data() + dropped),
                            static_cast<qsizetype>(units.size() - dropped));
    }
    return true;
}

bool JsonStreamReader::readEscape(bool keep)
{
    // Error offsets point at the backslash, one byte before the escape letter that take reads
    // next.
    const qint64 at = position() - 1;
    const int c = take();
    char16_t unit = 0;
    switch (c) {
    case '"': unit = u'"'; break;
    case '\\': unit = u'\\'; break;
    case '/': unit = u'/'; break;
    case 'b': unit = u'\b'; break;
    case 'f': unit = u'\f'; break;
    case 'n': unit = u'\n'; break;
    case 'r': unit = u'\r'; break;
    case 't': unit = u'\t'; break;
    case 'u':
        for (int digit = 0; digit < 4; ++digit) {
            const int value = hexValue(take());
            if (value < 0) {
                fail(QStringLiteral("invalid \\u escape"), at);
                return false;
            }
            unit = static_cast<char16_t>(unit * 16 + value);
        }
        break;
    default:
        if (c < 0) {
            fail(QStringLiteral("unexpected end of the document in a string"));
            return false;
        }
        // Qt's reader kept the byte of an unknown escape as its character;
        // a byte above 0x7f it took as a negative code and wrote as the
        // pair U+D7BF, U+DF00 + byte. Kept so that such lists read the same.
        if (c >= 0x80) {
            if (!lengthen(1))
                return false;
            if (keep)
                units.push_back(u'\xd7bf');
            unit = static_cast<char16_t>(0xdf00 + c);
        } else {
            unit = static_cast<char16_t>(c);
        }
    }
    if (!lengthen(1))
        return false;
    if (keep)
        units.push_back(unit);
    return true;
}

// A multi-byte UTF-8 sequence after its lead byte: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool JsonStreamReader::readUtf8Sequence(int lead, bool keep)
{
    // The error offset points at the lead byte.
    const qint64 at = position() - 1;
    int length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2, code = lead & 0x1f, lowest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, code = lead & 0x0f, lowest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        // Continuation bytes (0x80 to 0xbf) and bytes from 0xf8 up cannot start a sequence.
        fail(QStringLiteral("invalid UTF-8"), at);
        return false;
    }
    for (int index = 1; index < length; ++index) {
        const int next = take();
        if (next < 0 || (next & 0xc0) != 0x80) {
            fail(QStringLiteral("invalid UTF-8"), at);
            return false;
        }
        code = (code << 6) | static_cast<char32_t>(next & 0x3f);
    }
    // For example, lead 0xc3 with 0xa9 gives (0x03 << 6) | 0x29 = 0xe9, which is accepted. The
    // overlong 0xc0 0x80 gives 0, below 0x80, and fails.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        fail(QStringLiteral("invalid UTF-8"), at);
        return false;
    }
    if (!lengthen(code < 0x10000 ? 1 : 2))
        return false;
    if (!keep)
        return true;
    if (code < 0x10000) {
        units.push_back(static_cast<char16_t>(code));
    } else {
        // For example, U+1F600 becomes 0xF600 and splits into 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        code -= 0x10000;
        units.push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
        units.push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
    }
    return true;
}

// Works only right after BeginObject or BeginArray, and otherwise returns the current token
// unchanged.
JsonStreamReader::Token JsonStreamReader::skipValue()
{
    if (current != Token::BeginObject && current != Token::BeginArray)
        return current;
    // The stack depth outside the container just opened. The loop stops once that container
    // closes, giving EndObject or EndArray, or on the first error.
    const std::size_t depth = containers.size() - 1;
    // Strings inside are checked and counted but not copied, so textValue still holds the last
    // text read before the skip.
    keepText = false;
    while (containers.size() > depth && next() != Token::Invalid) {
    }
    keepText = true;
    return current;
}

} // namespace zentor::repocomm

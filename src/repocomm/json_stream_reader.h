#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentor::repocomm {

// Reads JSON text from a device token by token and keeps only the token at
// hand, so that a document of any size is read in constant memory.
// It reads to its end exactly the documents that Qt's reader
// (QJsonDocument::fromJson), which read repositories' lists before, reads,
// with the same values: RFC 8259 JSON, and also raw control characters in
// strings, unknown escapes ("\x" is "x") and numbers with no digit on one
// side of the point ("1.", ".5"); and like Qt's reader it drops a raw U+FEFF
// at the very start of a name or string that holds no escape. It stops at the first fault, which
// errorString names with its byte offset. Names and strings must be valid
// UTF-8; \u escapes may name lone surrogates, which the text keeps as they
// are. Values nest at most maxDepth deep, and a name or string, kept or
// skipped, holds at most the maximum text length given, counted in the
// UTF-16 units that hold it: a longer one stops the read as soon as it is
// past it (textTooLong), so that no text costs more than that.
class JsonStreamReader {
public:
    enum class Token {
        BeginObject,
        EndObject,
        BeginArray,
        EndArray,
        Name, // a member's name; its value follows
        String,
        Number,
        True,
        False,
        Null,
        End,     // the document is complete and nothing but white space follows
        Invalid, // see errorString; every later call gives Invalid again
    };
    enum class Scope {
        // A whole file: an object or an array, optionally after a UTF-8 byte
        // order mark.
        Document,
        // Any one value, as a part cut out of a document.
        Value,
    };

    static constexpr int maxDepth = 1024;
    static constexpr qsizetype unboundedText = std::numeric_limits<qsizetype>::max();

    // Reads from the device's current position on; offsets count from there.
    explicit JsonStreamReader(QIODevice& device, Scope scope = Scope::Document,
                              qsizetype maximumTextLength = unboundedText);

    Token next();
    // After BeginObject or BeginArray: reads on to the matching end, checking
    // without keeping. After any other token: nothing to read. Gives the last
    // token read (EndObject, EndArray, that token, or Invalid).
    Token skipValue();

    Token token() const { return current; }
    // The text of a Name or String token.
    const QString& text() const { return textValue; }
    // The value of a Number token; a number written without fraction and
    // exponent that fits 64 bits is an integer as well.
    double number() const { return numberValue; }
    std::optional<qint64> integer() const { return integerValue; }
    // Where the current token begins and where the bytes read so far end,
    // just after it; for a Name that is after its colon.
    qint64 tokenStart() const { return tokenOffset; }
    qint64 position() const { return bufferOffset + pos; }
    QString errorString() const { return error; }
    // Whether the read stopped at a name or string longer than the maximum.
    bool textTooLong() const { return overlongText; }

private:
    enum class Expect { Value, ValueOrEndArray, NameOrEndObject, Name, CommaOrEnd, End };

    int peek();
    int take();
    bool fill();
    void skipWhiteSpace();
    Token fail(const QString& what);
    Token fail(const QString& what, qint64 offset);
    // Adds units to the length of the text at hand; false, and the read
    // stopped, once it is longer than the maximum.
    bool lengthen(qsizetype units);
    Token readValue();
    Token endContainer(char closing);
    Token readName();
    bool readString(bool keep);
    bool readEscape(bool keep);
    bool readUtf8Sequence(int lead, bool keep);
    Token readNumber();
    Token readLiteral(const char* word, Token token);
    // The state after a complete value: a comma or an end inside a container,
    // the end of the document at the top.
    void valueDone();

    QIODevice& device;
    Scope scope;
    const qsizetype maximumTextLength;
    qsizetype textLength = 0;
    bool overlongText = false;
    QByteArray buffer;
    int pos = 0;
    qint64 bufferOffset = 0;
    bool atEnd = false;
    bool started = false;
    bool keepText = true;

    Expect expect = Expect::Value;
    // '{' or '[' per open container.
    std::vector<char> containers;
    Token current = Token::Invalid;
    qint64 tokenOffset = 0;
    QString textValue;
    std::u16string units;
    std::string numberText;
    double numberValue = 0;
    std::optional<qint64> integerValue;
    QString error;
};

} // namespace zentor::repocomm

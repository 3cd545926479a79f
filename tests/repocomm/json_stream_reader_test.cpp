#include "repocomm/json_stream_reader.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using zentor::repocomm::JsonStreamReader;
using Token = JsonStreamReader::Token;

// Builds the value that starts with the reader's current token.
QJsonValue valueOf(JsonStreamReader& reader)
{
    switch (reader.token()) {
    case Token::BeginObject: {
        QJsonObject object;
        while (reader.next() == Token::Name) {
            const QString name = reader.text();
            reader.next();
            object.insert(name, valueOf(reader));
        }
        return object;
    }
    case Token::BeginArray: {
        QJsonArray array;
        while (reader.next() != Token::EndArray && reader.token() != Token::Invalid)
            array.append(valueOf(reader));
        return array;
    }
    case Token::String:
        return reader.text();
    case Token::Number:
        return reader.integer() ? QJsonValue(*reader.integer()) : QJsonValue(reader.number());
    case Token::True:
        return true;
    case Token::False:
        return false;
    default:
        return QJsonValue::Null;
    }
}

// Written as Qt writes it: numbers read as integers stay integers.
QByteArray textOf(const QJsonValue& value)
{
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

struct Outcome {
    QJsonValue value;
    QString error; // empty: the document was read to its end
};

Outcome read(const QByteArray& text, JsonStreamReader::Scope scope = JsonStreamReader::Scope::Document)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    JsonStreamReader reader(buffer, scope);
    reader.next();
    Outcome outcome{valueOf(reader), {}};
    if (reader.token() == Token::Invalid || reader.next() != Token::End)
        outcome.error = reader.errorString();
    return outcome;
}

TEST(JsonStreamReader, ReadsWhatQtReadsFromValidDocuments)
{
    const QByteArray documents[] = {
        R"({})",
        R"([])",
        " \t\r\n{ \"a\" : [ 1 , -2.5e3 , 0 , -0 , 1E+2 , 0.125 ] , \"b\" : { } } \n",
        R"({"t":true,"f":false,"n":null,"nested":[[[]],{"x":{"y":[null]}}]})",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00", "Ã© € 😀", "\u0000", ""])",
        R"([9007199254740993, 123456789012345678901234567890, 1.5e-300, 9223372036854775807, -9223372036854775808])",
        R"({"a":1,"a":2})",
        "\xef\xbb\xbf{\"bom\":1}",
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.toStdString());
        const Outcome outcome = read(document);
        EXPECT_EQ(outcome.error, QString());
        QJsonParseError qtError;
        const QJsonDocument expected = QJsonDocument::fromJson(document, &qtError);
        ASSERT_EQ(qtError.error, QJsonParseError::NoError);
        EXPECT_EQ(textOf(outcome.value), expected.toJson(QJsonDocument::Compact));
    }
}

// Documents written by Qt, large enough that tokens straddle the reader's
// chunks of 64 KiB: strings with multi-byte characters, numbers, nesting.
TEST(JsonStreamReader, ReadsGeneratedDocumentsAcrossChunks)
{
    QRandomGenerator random(42);
    const QStringList pieces{"plain", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "quote\"back\\slash",
                             "line\nbreak\ttab", QString(QChar(0x1f)), ""};
    QJsonArray packages;
    for (int n = 0; n < 3000; ++n) {
        QJsonObject package{{"name", pieces.at(random.bounded(pieces.size())) + QString::number(n)},
                            {"size", random.bounded(1 << 30) * (n % 2 ? 1 : -1)},
                            {"fraction", random.generateDouble() * 1e6},
                            {"flags", QJsonArray{true, false, QJsonValue::Null}}};
        QString long_text;
        for (int repeat = random.bounded(20); repeat > 0; --repeat)
            long_text += pieces.at(random.bounded(pieces.size()));
        package.insert("text", long_text);
        packages.append(package);
    }
    const QJsonObject top{{"packages", packages}};
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        const QByteArray text = QJsonDocument(top).toJson(format);
        ASSERT_GT(text.size(), 3 * 64 * 1024);
        const Outcome outcome = read(text);
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.value, QJsonValue(top));
    }
}

TEST(JsonStreamReader, RefusesWhatIsNotStrictJsonAndSaysWhere)
{
    struct Case {
        QByteArray document;
        QString error;
    };
    const Case cases[] = {
        {"", "empty document at byte 0"},
        {"  ", "empty document at byte 2"},
        {"{\"a\":1", "unexpected end of the document at byte 6"},
        {"[1,]", "expected a value at byte 3"},
        {"{\"a\":1,}", "expected a name in quotes at byte 7"},
        {"{a:1}", "expected a name in quotes at byte 1"},
        {"{\"a\" 1}", "expected ':' after a name at byte 6"},
        {"[1 2]", "expected ',' or ']' at byte 3"},
        {"{\"a\":1]", "unexpected ']' at byte 6"},
        {"[012]", "invalid number: a leading zero at byte 1"},
        {"[1.]", "invalid number: no digit after the point at byte 1"},
        {"[.5]", "expected a value at byte 1"},
        {"[+1]", "expected a value at byte 1"},
        {"[1e]", "invalid number: no digit in the exponent at byte 1"},
        {"[-]", "invalid number at byte 1"},
        {"[1e400]", "number out of range at byte 1"},
        {"[NaN]", "expected a value at byte 1"},
        {"[tru]", "invalid literal, expected true at byte 1"},
        {"[\"a\tb\"]", "control character in a string at byte 3"},
        {"[\"\\x\"]", "invalid escape at byte 2"},
        {"[\"\\u12g4\"]", "invalid \\u escape at byte 2"},
        {"[\"\xff\"]", "invalid UTF-8 at byte 2"},
        {"[\"\xc0\xaf\"]", "invalid UTF-8 at byte 2"},
        {"[\"\xed\xa0\x80\"]", "invalid UTF-8 at byte 2"},
        {"[\"\xf4\x90\x80\x80\"]", "invalid UTF-8 at byte 2"},
        {"[\"\xe2\x82\"]", "invalid UTF-8 at byte 2"},
        {"[\"open", "unexpected end of the document in a string at byte 6"},
        {"{} x", "text after the end of the document at byte 3"},
        {"{}{}", "text after the end of the document at byte 2"},
        {"\"text\"", "the document is neither an object nor an array at byte 0"},
        {"5", "the document is neither an object nor an array at byte 0"},
        {"[\f1]", "expected a value at byte 1"},
        {"\xef\xbb{}", "invalid byte order mark at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        EXPECT_EQ(read(c.document).error, c.error);
        QJsonParseError qtError;
        QJsonDocument::fromJson(c.document, &qtError);
        // Qt's own reader is laxer in places ([1.] and "\x"), never stricter.
        if (qtError.error == QJsonParseError::NoError) {
            EXPECT_TRUE(c.document == "[1.]" || c.document == "[.5]" || c.document.contains("\\x")
                        || c.document.contains('\t'));
        }
    }
}

TEST(JsonStreamReader, NestsAtMost1024Deep)
{
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_EQ(read(nested(1024)).error, QString());
    EXPECT_EQ(read(nested(1025)).error, "values nested more than 1024 deep at byte 1024");
}

// A part cut out of a document reads on its own: any single value, and the
// offsets tell where each element of an array begins and ends.
TEST(JsonStreamReader, OffsetsCutValuesThatReadOnTheirOwn)
{
    const QByteArray document = R"({"packages": [ {"name": "a", "deps": [1, {"x": null}]} , 7 , "s" , [ ] ], "push": {}})";
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    JsonStreamReader reader(buffer);
    ASSERT_EQ(reader.next(), Token::BeginObject);
    ASSERT_EQ(reader.next(), Token::Name);
    EXPECT_EQ(reader.text(), "packages");
    ASSERT_EQ(reader.next(), Token::BeginArray);
    QList<QByteArray> elements;
    while (reader.next() != Token::EndArray) {
        const qint64 start = reader.tokenStart();
        reader.skipValue();
        elements << document.mid(start, reader.position() - start);
    }
    EXPECT_EQ(elements, (QList<QByteArray>{R"({"name": "a", "deps": [1, {"x": null}]})", "7", "\"s\"", "[ ]"}));
    for (const QByteArray& element : elements) {
        const Outcome alone = read(element, JsonStreamReader::Scope::Value);
        EXPECT_EQ(alone.error, QString()) << element.toStdString();
    }
    EXPECT_EQ(read("\xef\xbb\xbf{}", JsonStreamReader::Scope::Value).error, "expected a value at byte 0");
    ASSERT_EQ(reader.next(), Token::Name);
    EXPECT_EQ(reader.text(), "push");
}

// Skipping checks all the same: a fault inside a skipped value ends the read.
TEST(JsonStreamReader, SkippedValuesAreCheckedToo)
{
    QBuffer buffer;
    buffer.setData(R"({"skip": {"a": [1, 2, "\q"]}, "b": 1})");
    buffer.open(QIODevice::ReadOnly);
    JsonStreamReader reader(buffer);
    reader.next();
    reader.next();
    ASSERT_EQ(reader.next(), Token::BeginObject);
    EXPECT_EQ(reader.skipValue(), Token::Invalid);
    EXPECT_EQ(reader.errorString(), "invalid escape at byte 23");
    EXPECT_EQ(reader.next(), Token::Invalid);
}

} // namespace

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

// Qt's value with every object built again from its members' names as
// text: Qt orders members by their stored bytes, a U+FEFF it drops from the
// name among them, where an object built from texts orders them by the texts.
QJsonValue byNameTexts(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject rebuilt;
        for (auto member = object.begin(); member != object.end(); ++member)
            rebuilt.insert(member.key(), byNameTexts(member.value()));
        return rebuilt;
    }
    if (value.isArray()) {
        QJsonArray rebuilt;
        for (const QJsonValue& element : value.toArray())
            rebuilt.append(byNameTexts(element));
        return rebuilt;
    }
    return value;
}

// What Qt reads from a document it takes, written as textOf writes it.
QByteArray qtText(const QJsonDocument& document)
{
    return textOf(byNameTexts(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array())));
}

// A literal with its NUL bytes, up to the terminating one.
template <std::size_t size>
QByteArray bytes(const char (&text)[size])
{
    return QByteArray(text, size - 1);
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

TEST(JsonStreamReader, RefusesWhatQtRefusesAndSaysWhere)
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
        {"[.]", "invalid number at byte 1"},
        {"[-.]", "invalid number at byte 1"},
        {"[.e5]", "invalid number at byte 1"},
        {"[+1]", "expected a value at byte 1"},
        {"[1e]", "invalid number: no digit in the exponent at byte 1"},
        {"[1.e]", "invalid number: no digit in the exponent at byte 1"},
        {"[-]", "invalid number at byte 1"},
        {"[1e400]", "number out of range at byte 1"},
        {"[NaN]", "expected a value at byte 1"},
        {"[tru]", "invalid literal, expected true at byte 1"},
        {"[\"\\u12g4\"]", "invalid \\u escape at byte 2"},
        {"[\"\\u12\"]", "invalid \\u escape at byte 2"},
        {"[\"\\", "unexpected end of the document in a string at byte 3"},
        {"[\"\\\xc3\xa9\"]", "invalid UTF-8 at byte 4"},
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
        EXPECT_NE(qtError.error, QJsonParseError::NoError);
    }
}

// Qt's reader, which read repositories' lists before, takes more than
// RFC 8259 does; lists that rely on it read the same values here.
TEST(JsonStreamReader, TakesWhatQtTakesBeyondStrictJson)
{
    struct Case {
        QByteArray document;
        QJsonArray value;
    };
    const Case cases[] = {
        {"[1., .5, -.5, -1., 1.e2, .5e-3, -.5E+3, .0, -.0, 0.]", {1, 0.5, -0.5, -1, 100, 0.0005, -500, 0, 0, 0}},
        // Raw control characters, NUL among them, stay in the text.
        {bytes("[\"a\tb\nc\0d\x1f\x7f\"]"), {QString("a\tb\nc") + QChar(0) + "d\x1f\x7f"}},
        // An unknown escape keeps its character, a control character too.
        {bytes("[\"\\x\\'\\U0041\\0\\\t\\\0\"]"), {QString("x'U00410\t") + QChar(0)}},
        // A byte above 0x7f after the backslash gives a fixed pair of units.
        {"[\"\\\xe9x\", \"\\\x80\\n\"]",
         {QString::fromUtf16(u"\xd7bf\xdfe9x"), QString::fromUtf16(u"\xd7bf\xdf80\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.toPercentEncoding(" []{}\",.").toStdString());
        const Outcome outcome = read(c.document);
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.value, QJsonValue(c.value));
        EXPECT_EQ(QJsonDocument::fromJson(c.document).array(), c.value);
    }
    // Names the same as values.
    const QByteArray names = bytes("{\"a\tb\\x\":1,\"\0\\\xc3\":2}");
    const QJsonObject expected{{"a\tbx", 1}, {QChar(0) + QString::fromUtf16(u"\xd7bf\xdfc3"), 2}};
    EXPECT_EQ(read(names).value, QJsonValue(expected));
    EXPECT_EQ(QJsonDocument::fromJson(names).object(), expected);
}

// Qt's reader takes a name or string without escapes as UTF-8 text, which
// loses one U+FEFF at its very start; with an escape anywhere in it, every
// character stays. A list whose "version" name starts with the mark reads
// as one whose name is "version".
TEST(JsonStreamReader, DropsALeadingByteOrderMarkWhereQtDoes)
{
    const QByteArray mark = "\xef\xbb\xbf";
    const QString feff(QChar(0xfeff));
    struct Case {
        const char* name;
        QByteArray document;
        QJsonValue value;
    };
    const Case cases[] = {
        {.name = "string start", .document = "[\"" + mark + "1.0\"]", .value = QJsonArray{"1.0"}},
        {.name = "string of the mark alone", .document = "[\"" + mark + "\"]", .value = QJsonArray{""}},
        {.name = "two marks lose one", .document = "[\"" + mark + mark + "x\"]", .value = QJsonArray{feff + "x"}},
        {.name = "inside a string", .document = "[\"a" + mark + "b\"]", .value = QJsonArray{"a" + feff + "b"}},
        {.name = "at the end of a string", .document = "[\"a" + mark + "\"]", .value = QJsonArray{"a" + feff}},
        {.name = "more non-ASCII after it", .document = "[\"" + mark + "\xc3\xa9" + mark + "\"]",
         .value = QJsonArray{QString::fromUtf8("\xc3\xa9") + feff}},
        {.name = "escaped mark", .document = "[\"\\ufeffx\"]", .value = QJsonArray{feff + "x"}},
        {.name = "escape after a raw mark", .document = "[\"" + mark + "a\\n\"]", .value = QJsonArray{feff + "a\n"}},
        {.name = "unknown escape after a raw mark", .document = "[\"" + mark + "\\x\"]",
         .value = QJsonArray{feff + "x"}},
        {.name = "member name", .document = "{\"" + mark + "version\": \"1.0\", \"name\": \"" + mark + "app\"}",
         .value = QJsonObject{{"version", "1.0"}, {"name", "app"}}},
        {.name = "member name with an escape", .document = "{\"" + mark + "versio\\u006e\": 1}",
         .value = QJsonObject{{feff + "version", 1}}},
        {.name = "across a chunk boundary",
         .document = "[\"" + QByteArray(64 * 1024 - 7, 'x') + "\", \"" + mark + "y\"]",
         .value = QJsonArray{QString(64 * 1024 - 7, 'x'), "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = read(c.document);
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.value, c.value);
        QJsonParseError qtError;
        const QJsonDocument qt = QJsonDocument::fromJson(c.document, &qtError);
        ASSERT_EQ(qtError.error, QJsonParseError::NoError);
        EXPECT_EQ(textOf(outcome.value), qtText(qt));
    }
}

// Random small faults in a repository's list: the reader takes exactly what
// Qt's reader takes, with the same values.
TEST(JsonStreamReader, AgreesWithQtOnMutatedLists)
{
    const QByteArray list = R"({"packages": [{"name": "app", "version": "1.0.0", "architecture": "any",)"
                            R"( "filename": "app-1.0.0.zentor", "size": 1024, "install-size": 2.5e3,)"
                            R"( "title": {"en-US": "App"}, "description": {"en-US": "Does \"it\"\n\u00e9",)"
                            R"( "de-DE": "T\u00fct )" "\xc3\xa9 \xe2\x82\xac" R"("}, "maintainers": ["A <a@example.org>"],)"
                            R"( "dependencies": [{"name": "lib", "version": ">= 1.0"}], "flags": [true, false, null]}],)"
                            R"( "push": {"priority": -2, "packages": ["lib"]}})";
    const QByteArray alphabet = bytes("{}[]\":,.-+eE0159\\/ntux' \t\n\0\x01\x1f\x7f\x80\xa9\xc3\xe9\xff");
    // Now and then a whole U+FEFF, which Qt drops at the start of a string.
    const QByteArray mark = "\xef\xbb\xbf";
    QRandomGenerator random(26);
    int bothTake = 0;
    int bothRefuse = 0;
    int disagreements = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray document = list;
        for (int mutation = 1 + random.bounded(3); mutation > 0; --mutation) {
            const int at = random.bounded(document.size());
            const char byte = alphabet.at(random.bounded(alphabet.size()));
            switch (random.bounded(4)) {
            case 0: document[at] = byte; break;
            case 1: document.insert(at, byte); break;
            case 2: document.insert(at, mark); break;
            default: document.remove(at, 1); break;
            }
        }
        QJsonParseError qtError;
        const QJsonDocument expected = QJsonDocument::fromJson(document, &qtError);
        const Outcome outcome = read(document);
        const bool qtTakes = qtError.error == QJsonParseError::NoError;
        if (qtTakes && outcome.error.isEmpty() && textOf(outcome.value) == qtText(expected))
            ++bothTake;
        else if (!qtTakes && !outcome.error.isEmpty())
            ++bothRefuse;
        else if (++disagreements <= 5)
            ADD_FAILURE() << "Qt " << (qtTakes ? "takes" : "refuses") << ", the reader says '"
                          << outcome.error.toStdString() << "': " << document.toPercentEncoding(" {}[]\":,").toStdString();
    }
    EXPECT_EQ(disagreements, 0);
    // Both sides of the comparison are exercised.
    EXPECT_GT(bothTake, 400);
    EXPECT_GT(bothRefuse, 400);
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
    buffer.setData(R"({"skip": {"a": [1, 2, "\u"]}, "b": 1})");
    buffer.open(QIODevice::ReadOnly);
    JsonStreamReader reader(buffer);
    reader.next();
    reader.next();
    ASSERT_EQ(reader.next(), Token::BeginObject);
    EXPECT_EQ(reader.skipValue(), Token::Invalid);
    EXPECT_EQ(reader.errorString(), "invalid \\u escape at byte 23");
    EXPECT_EQ(reader.next(), Token::Invalid);
}

// A name or string longer than the maximum stops the read at its start,
// kept or skipped, whichever way it is written: the length counts UTF-16
// units, two for a character beyond U+FFFF and for an unknown escape of a
// byte above 0x7f, one for anything else.
TEST(JsonStreamReader, TextsPastTheMaximumLengthStopTheRead)
{
    struct Case {
        const char* what;
        QByteArray value;
        qsizetype maximum;
        QString error; // empty: read to the end
    };
    const QByteArray emoji = "\xf0\x9f\x98\x80";
    const Case cases[] = {
        {"plain, as long as it may be", R"(["abcd"])", 4, {}},
        {"plain, one more", R"(["abcde"])", 4, "a text of more than 4 characters at byte 7"},
        {"a name", R"([{"abcde": 1}])", 4, "a text of more than 4 characters at byte 8"},
        {"escapes, as long as they may be", R"(["\u00e9\n\"\/"])", 4, {}},
        {"escapes, one more", R"(["\u00e9\n\"\/\t"])", 4, "a text of more than 4 characters at byte 7"},
        {"two-byte characters", "[\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"]", 4,
         "a text of more than 4 characters at byte 7"},
        {"characters beyond U+FFFF, as many as fit", "[\"" + emoji + emoji + "\"]", 4, {}},
        {"characters beyond U+FFFF, one unit more", "[\"" + emoji + emoji + "a\"]", 4,
         "a text of more than 4 characters at byte 7"},
        {"unknown escapes of high bytes", "[\"\\\xc3\\\xc3\"]", 4, {}},
        {"unknown escapes of high bytes, one more", "[\"\\\xc3\\\xc3\\\xc3\"]", 3,
         "a text of more than 3 characters at byte 7"},
        {"across the reader's chunks", "[\"" + QByteArray(100000, 'a') + "\"]", 100000, {}},
        {"across the reader's chunks, one more", "[\"" + QByteArray(100001, 'a') + "\"]", 100000,
         "a text of more than 100000 characters at byte 7"},
    };
    for (const Case& each : cases) {
        for (const bool skipped : {false, true}) {
            SCOPED_TRACE(std::string(each.what) + (skipped ? ", skipped" : ", kept"));
            QBuffer buffer;
            buffer.setData(R"({"v": )" + each.value + "}");
            buffer.open(QIODevice::ReadOnly);
            JsonStreamReader reader(buffer, JsonStreamReader::Scope::Document, each.maximum);
            reader.next();
            reader.next();
            reader.next();
            if (skipped)
                reader.skipValue();
            else
                valueOf(reader);
            if (reader.token() != Token::Invalid)
                reader.next();
            EXPECT_EQ(reader.next(), each.error.isEmpty() ? Token::End : Token::Invalid);
            EXPECT_EQ(reader.errorString(), each.error);
            EXPECT_EQ(reader.textTooLong(), !each.error.isEmpty());
        }
    }

    // Any other fault is no text too long.
    QBuffer buffer;
    buffer.setData(R"(["\u"])");
    buffer.open(QIODevice::ReadOnly);
    JsonStreamReader reader(buffer, JsonStreamReader::Scope::Document, 4);
    reader.next();
    EXPECT_EQ(reader.next(), Token::Invalid);
    EXPECT_FALSE(reader.textTooLong());
}

} // namespace

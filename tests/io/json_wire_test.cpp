/*
 * Tests the wire helpers. `readReply` takes the id and text from a reply document, and
 * `makeMessage` wraps data under a method name. `toString` gives the wire text of message and
 * input types, ending the process on a value outside its table. `tableMessageText` writes a table
 * message directly. Its output must match, byte for byte, what QJsonDocument writes for the same
 * message built with `makeMessage`, over fixed edge cases and 200 random texts.
 */
#include "io/json_wire.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using zentor::io::makeMessage;
using zentor::io::MessageType;
using zentor::io::readReply;
using zentor::io::tableMessageText;

// `id` 0 and empty `text` are the results expected when that field cannot be read.
struct ReplyCase {
    const char* json;
    int id;
    const char* text;
};

TEST(JsonReply, ReadsIdAndTextByTheProtocolRules)
{
    // The id counts only as a JSON number with a whole value that fits in int, and otherwise reads
    // as 0. The text falls back to empty when absent or not a string. A missing "reply", or an
    // array document, gives both defaults.
    const ReplyCase cases[] = {
        {.json = R"({"reply":{"id":1043,"text":"r"}})", .id = 1043, .text = "r"},
        {.json = R"({"reply":{"text":"r","id":1043}})", .id = 1043, .text = "r"}, // member order does not matter
        // extra members are ignored
        {.json = R"({"reply":{"id":1043,"text":"r","extra":true},"more":1})", .id = 1043, .text = "r"},
        {.json = R"({"reply":{"text":"r"}})", .id = 0, .text = "r"}, // missing id: abort
        {.json = R"({"reply":{"id":"1043","text":"r"}})", .id = 0, .text = "r"}, // string id: abort
        {.json = R"({"reply":{"id":1043.5,"text":"r"}})", .id = 0, .text = "r"}, // fractional id: abort
        {.json = R"({"reply":{"id":1e12,"text":"r"}})", .id = 0, .text = "r"}, // beyond int: abort
        {.json = R"({"answer":{"id":1043,"text":"r"}})", .id = 0, .text = ""}, // no "reply" at all
        {.json = R"({"reply":{"id":1043}})", .id = 1043, .text = ""}, // missing text: empty
        {.json = R"({"reply":{"id":1043,"text":5}})", .id = 1043, .text = ""}, // non-string text: empty
        {.json = R"([1,2])", .id = 0, .text = ""},
    };
    for (const ReplyCase& reply : cases) {
        // `fromJson` on `[1,2]` gives an array document, which `readReply` must also handle.
        const auto result = readReply(QJsonDocument::fromJson(reply.json));
        EXPECT_EQ(result.id, reply.id) << reply.json;
        EXPECT_EQ(result.text, QString(reply.text)) << reply.json;
    }
}

TEST(JsonWire, MessageIsCompactWithSortedKeys)
{
    const QJsonObject message = zentor::io::makeMessage(
        zentor::io::MessageType::Input,
        {{"type", "username"}, {"prompt", "Username"}, {"id", 1043}});
    // Keys come out sorted: "data" before "method", and inside data "id", "prompt", "type",
    // whatever order was passed in.
    EXPECT_EQ(QJsonDocument(message).toJson(QJsonDocument::Compact),
              R"({"data":{"id":1043,"prompt":"Username","type":"username"},"method":"input"})");
}

TEST(JsonWire, TypeTexts)
{
    using zentor::io::InputType;
    using zentor::io::MessageType;
    // Each message type paired with its wire text; an input type table follows.
    const std::pair<MessageType, const char*> messages[] = {
        {MessageType::Comment, "comment"},
        {MessageType::CommentPair, "comment-pair"},
        {MessageType::CommentPairStringList, "comment-pair-stringlist"},
        {MessageType::Input, "input"},
        {MessageType::Progress, "progress"},
        {MessageType::ShutOff, "shut-off"},
        {MessageType::CommandRepeatRequest, "command-repeat-request"},
        {MessageType::Table, "table"},
    };
    for (const auto& [type, text] : messages)
        EXPECT_EQ(zentor::io::toString(type), QString(text));
    const std::pair<InputType, const char*> inputs[] = {
        {InputType::Username, "username"},
        {InputType::Password, "password"},
        {InputType::LockedFilesWorkaround, "locked-files-workaround"},
        {InputType::LockedFilesWorkaroundReboot, "locked-files-workaround-reboot"},
        {InputType::AbortEnable, "abort-enable"},
        {InputType::AbortDisable, "abort-disable"},
    };
    for (const auto& [type, text] : inputs)
        EXPECT_EQ(zentor::io::toString(type), QString(text));
}

TEST(JsonWireDeathTest, TypeOutsideTheTableEndsTheProcess)
{
    // Casts give values that the test expects to lie outside the text tables, and the death test
    // matches the message printed before the process ends.
    EXPECT_DEATH(zentor::io::toString(static_cast<zentor::io::MessageType>(8)), "Unknown message type");
    EXPECT_DEATH(zentor::io::toString(static_cast<zentor::io::InputType>(6)), "Unknown input type");
}

} // namespace

// Written directly, a table reads byte for byte as Qt writes the same
// message: escapes, control characters, surrogates with and without their
// partner, every plane.
TEST(JsonWire, TableMessagesAreWrittenAsQtWritesThem)
{
    // Fixed texts: empty, plain, JSON escapes, control characters, a UTF-8 literal with two-,
    // three- and four-byte sequences, a lone high surrogate, a lone low surrogate, the highest
    // surrogate pair and noncharacters.
    QStringList texts{"",
                      "plain",
                      "quote \" backslash \\ slash /",
                      "\b\f\n\r\t",
                      QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f) + QChar(0x80),
                      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                      QString(QChar(0xd83d)) + "x",
                      QString("x") + QChar(0xde00),
                      QString(QChar(0xdbff)) + QChar(0xdfff),
                      QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xe000)};
    // Seed 7 makes the random texts the same on every run.
    QRandomGenerator random(7);
    for (int n = 0; n < 200; ++n) {
        QString text;
        for (int length = random.bounded(12); length > 0; --length)
            text += QChar(char16_t(random.bounded(4) == 0 ? random.bounded(0x10000) : random.bounded(0x20, 0x80)));
        texts << text;
    }
    for (const QString& text : texts) {
        // The text is used once as a key and once as a value, so both positions get checked.
        const QVector<QPair<QString, QString>> rows{{text, "v"}, {"k", text}};
        QJsonArray table;
        for (const auto& [key, value] : rows)
            table.append(QJsonObject{{"key", key}, {"value", value}});
        // The reference bytes, produced by Qt's own writer.
        const QByteArray qt = QJsonDocument(makeMessage(MessageType::Table, {{"table", table}, {"title", text}}))
                                  .toJson(QJsonDocument::Compact);
        EXPECT_EQ(tableMessageText(rows, text).toUtf8(), qt) << text.toStdString();
    }
    // No rows and a null title must give an empty array and an empty string.
    EXPECT_EQ(tableMessageText({}, QString()), R"({"data":{"table":[],"title":""},"method":"table"})");
}

/*
 * Tests JsonReplyAssembler, which takes input one line at a time and returns the JSON documents
 * each line completes, keeping an unfinished tail buffered for later lines. The table test runs
 * each case's lines through `assemble` and compares, per line, the compact text of the documents
 * that line produced. It then checks how many bytes stay buffered. The long-input test checks that
 * documents spread over thousands of lines, or packed thousands to a line, come out whole. Every
 * case builds a fresh assembler, so nothing carries from one case to the next.
 */
#include "io/json_reply_assembler.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using zentor::io::JsonReplyAssembler;

// Both are already compact with keys in the order Qt writes them, so a document re-serialised by
// `assemble` compares equal to these very bytes.
const QByteArray first = R"({"reply":{"id":1043,"text":"a"}})";
const QByteArray second = R"({"reply":{"id":1044,"text":"b"}})";

// Feeds the lines one by one; for each, the documents it completed, compact.
QVector<QStringList> assemble(const QList<QByteArray>& lines, JsonReplyAssembler& assembler)
{
    // One list per input line, empty when the line finished nothing, so `{}` at an index means
    // "that line completed no document".
    QVector<QStringList> completed;
    for (const QByteArray& line : lines) {
        QStringList documents;
        for (const QJsonDocument& document : assembler.addLine(line))
            documents.append(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
        completed.append(documents);
    }
    return completed;
}

struct AssemblyCase {
    const char* name;
    QList<QByteArray> lines;
    QVector<QStringList> completed;
    // Defaults to 0, the expected buffer size after every case except the last.
    qsizetype leftOver = 0;
};

TEST(JsonReplyAssembler, JoinsSplitsAndDropsLikeAFrontEndExpects)
{
    // QString copies so the expected QStringList entries can name them briefly.
    const QString a = first, b = second;
    // Expectations worth noting: the fragment `{"reply":` followed by a full reply on the next
    // line yields only that reply, and the last case keeps its whole 27-byte fragment buffered.
    const AssemblyCase cases[] = {
        {.name = "one reply per line", .lines = {first, second}, .completed = {{a}, {b}}},
        {.name = "a reply over lines, with an empty line between",
         .lines = {R"({"reply":{"id":1043,)", "", R"("text":"a"}})"}, .completed = {{}, {}, {a}}},
        {.name = "two replies and the start of a third on one line",
         .lines = {first + second + R"({"reply":)", R"({"id":1045}})"},
         .completed = {{a, b}, {R"({"reply":{"id":1045}})"}}},
        {.name = "brackets and quotes inside a string", .lines = {R"({"reply":{"id":1,"text":"}]\"{["}})"},
         .completed = {{R"({"reply":{"id":1,"text":"}]\"{["}})"}}},
        {.name = "garbage, then a reply", .lines = {"garbage", first}, .completed = {{}, {a}}},
        {.name = "an unfinished fragment, then a reply on its own line", .lines = {R"({"reply":)", first},
         .completed = {{}, {a}}},
        {.name = "brackets that do not match, then a reply", .lines = {R"({"reply":{"id":1]})", first},
         .completed = {{}, {a}}},
        {.name = "garbage after a reply on its line", .lines = {first + " trailing", second}, .completed = {{a}, {b}}},
        {.name = "an unfinished fragment stays for the next line", .lines = {R"({"reply":{"id":1043,"text":)"},
         .completed = {{}}, .leftOver = static_cast<qsizetype>(qstrlen(R"({"reply":{"id":1043,"text":)"))},
    };
    for (const AssemblyCase& testCase : cases) {
        // All cases share one loop, so the trace names the failing case.
        SCOPED_TRACE(testCase.name);
        JsonReplyAssembler assembler;
        EXPECT_EQ(assemble(testCase.lines, assembler), testCase.completed);
        // Confirms the assembler holds exactly the unfinished tail and drops completed or
        // discarded input.
        EXPECT_EQ(assembler.bufferedSize(), testCase.leftOver);
    }
}

// Sizes that made a reader that parses everything again for each line, or
// moves the rest of the line for each document, take minutes.
TEST(JsonReplyAssembler, LongInputComesOutWhole)
{
    {
        SCOPED_TRACE("a document over many lines");
        // The opening line, 20000 `"item",` lines and the final `"last"` line give an array of
        // 20001 elements.
        QList<QByteArray> lines{R"({"reply":{"id":1043,"text":"a","extra":[)"};
        for (int line = 0; line < 20000; ++line)
            lines.append(R"("item",)");
        lines.append(R"("last"]}})");
        JsonReplyAssembler assembler;
        const QVector<QStringList> completed = assemble(lines, assembler);
        // Stops before `front()` would read an empty list when the last line completed nothing.
        ASSERT_EQ(completed.back().size(), 1);
        const QJsonDocument document = QJsonDocument::fromJson(completed.back().front().toUtf8());
        EXPECT_EQ(document["reply"]["extra"].toArray().size(), 20001);
        EXPECT_EQ(assembler.bufferedSize(), 0);
    }
    {
        SCOPED_TRACE("many replies on one line");
        QByteArray line;
        for (int reply = 0; reply < 20000; ++reply)
            line += first;
        JsonReplyAssembler assembler;
        // 20000 concatenated copies on a single line must each yield a document.
        EXPECT_EQ(assembler.addLine(line).size(), 20000);
    }
    {
        SCOPED_TRACE("an unfinished document over many lines, then a reply");
        // The string opened here is never closed by the lines of 'x' that follow. The expectation
        // is that `second`, on its own line, still comes out and that nothing stays buffered.
        QList<QByteArray> lines{R"({"reply":{"id":1043,"text":")"};
        for (int line = 0; line < 20000; ++line)
            lines.append(QByteArray(200, 'x'));
        lines.append(second);
        JsonReplyAssembler assembler;
        EXPECT_EQ(assemble(lines, assembler).back(), QStringList{QString(second)});
        EXPECT_EQ(assembler.bufferedSize(), 0);
    }
}

} // namespace

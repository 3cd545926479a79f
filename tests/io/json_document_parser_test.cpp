#include "io/json_document_parser.h"

#include <gtest/gtest.h>

namespace {

using Status = zentor::io::ParsedDocument::Status;

struct ParseCase {
    const char* buffer;
    Status status;
    qsizetype consumed;
};

TEST(JsonDocumentParser, TellsCompleteUnfinishedAndMalformedBuffers)
{
    const ParseCase cases[] = {
        {.buffer = R"({"reply":{"id":1043,"text":"r"}})", .status = Status::Complete, .consumed = 32},
        // A complete document followed by the start of the next: only the first is taken.
        {.buffer = R"({"reply":{"id":1}}{"reply":)", .status = Status::Complete, .consumed = 18},
        {.buffer = R"({"a":1}garbage)", .status = Status::Complete, .consumed = 7},
        // Cut short at the end of the buffer: the next line may finish it.
        {.buffer = R"({"reply":{"id":1043,)", .status = Status::Incomplete, .consumed = 0},
        {.buffer = R"({"reply":{"id":1043,"text":"ab)", .status = Status::Incomplete, .consumed = 0},
        {.buffer = R"({"reply":{"id":12)", .status = Status::Incomplete, .consumed = 0},
        {.buffer = R"([1,)", .status = Status::Incomplete, .consumed = 0},
        // Broken before the end: no later line can mend it.
        {.buffer = "garbage", .status = Status::Malformed, .consumed = 0},
        {.buffer = R"("text":"x"}})", .status = Status::Malformed, .consumed = 0},
        {.buffer = R"({"a" 1})", .status = Status::Malformed, .consumed = 0},
        {.buffer = R"(}{"reply":{"id":1}})", .status = Status::Malformed, .consumed = 0},
    };
    for (const ParseCase& parseCase : cases) {
        const auto parsed = zentor::io::parseDocument(parseCase.buffer);
        EXPECT_EQ(parsed.status, parseCase.status) << parseCase.buffer;
        EXPECT_EQ(parsed.consumed, parseCase.consumed) << parseCase.buffer;
        if (parsed.status == Status::Malformed) {
            EXPECT_FALSE(parsed.error.isEmpty()) << parseCase.buffer;
        }
    }
}

} // namespace

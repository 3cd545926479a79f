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
        {R"({"reply":{"id":1043,"text":"r"}})", Status::Complete, 32},
        // A complete document followed by the start of the next: only the first is taken.
        {R"({"reply":{"id":1}}{"reply":)", Status::Complete, 18},
        {R"({"a":1}garbage)", Status::Complete, 7},
        // Cut short at the end of the buffer: the next line may finish it.
        {R"({"reply":{"id":1043,)", Status::Incomplete, 0},
        {R"({"reply":{"id":1043,"text":"ab)", Status::Incomplete, 0},
        {R"({"reply":{"id":12)", Status::Incomplete, 0},
        {R"([1,)", Status::Incomplete, 0},
        // Broken before the end: no later line can mend it.
        {"garbage", Status::Malformed, 0},
        {R"("text":"x"}})", Status::Malformed, 0},
        {R"({"a" 1})", Status::Malformed, 0},
        {R"(}{"reply":{"id":1}})", Status::Malformed, 0},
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

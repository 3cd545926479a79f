#include "util/url_text_reading.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {
namespace {

// What a reader of URLs takes the text for, and where in the typed text each
// character of that reading begins.
TEST(UrlTextReading, DecodesAndTakesCompatibilityFormsKeepingWhereEachCameFrom)
{
    const struct {
        QString typed;
        QString read;
        QVector<qsizetype> typedIndexes;
    } cases[] = {
        {.typed = "a%40b", .read = "a@b", .typedIndexes = {0, 1, 4, 5}},
        {.typed = "a%EF%BC%A0b", .read = "a@b", .typedIndexes = {0, 1, 10, 11}},
        {.typed = "a%ef%bc%a0b", .read = "a@b", .typedIndexes = {0, 1, 10, 11}},
        {.typed = "a\uFF20b\uFE6B", .read = "a@b@", .typedIndexes = {0, 1, 2, 3, 4}},
        {.typed = "x\u2A74y", .read = "x::=y", .typedIndexes = {0, 1, 1, 1, 2, 3}},
        {.typed = "h\uFF1A\uFF0F\uFF0F", .read = "h://", .typedIndexes = {0, 1, 2, 3, 4}},
        // Encoded more than once, or made by a compatibility form: read
        // again until a reading changes nothing.
        {.typed = "a%2540b", .read = "a@b", .typedIndexes = {0, 1, 6, 7}},
        {.typed = "a%25EF%25BC%25A0b", .read = "a@b", .typedIndexes = {0, 1, 16, 17}},
        {.typed = "a\uFF0540b", .read = "a@b", .typedIndexes = {0, 1, 4, 5}},
        {.typed = "a%" + QString("25").repeated(7) + "40b", .read = "a@b", .typedIndexes = {0, 1, 18, 19}},
        // Still encoded after the last reading: "%" may be anything.
        {.typed = "a%" + QString("25").repeated(8) + "40b", .read = "a@40b", .typedIndexes = {0, 1, 18, 19, 20, 21}},
        // What a person takes for an "@".
        {.typed = "a\u24D0b", .read = "a@b", .typedIndexes = {0, 1, 2, 3}},
        // A character outside the basic plane is one character, kept.
        {.typed = "\U0001F600@", .read = "\U0001F600@", .typedIndexes = {0, 0, 2, 3}},
        // No whole character of UTF-8: kept as typed.
        {.typed = "%EF%BC", .read = "%EF%BC", .typedIndexes = {0, 1, 2, 3, 4, 5, 6}},
        {.typed = "%C0%80%FF%4", .read = "%C0%80%FF%4", .typedIndexes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {.typed = "%zz%", .read = "%zz%", .typedIndexes = {0, 1, 2, 3, 4}},
        {.typed = "", .read = "", .typedIndexes = {0}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        const UrlTextReading reading(each.typed);
        EXPECT_EQ(reading.text(), each.read);
        QVector<qsizetype> indexes;
        for (qsizetype at = 0; at <= reading.text().size(); ++at)
            indexes.append(reading.typedIndex(at));
        EXPECT_EQ(indexes, each.typedIndexes);
    }
}

} // namespace
} // namespace zentor::util

/*
 * Checks leadingVersionNumbers against a table of texts, comparing both the numeric segments read
 * from the start of each text and the index where the unread suffix begins.
 */
#include "resolve/leading_version_numbers.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

// The readings of Qt's QVersionNumber::fromString, built without
// optimisation, for each text: the numbers and where the suffix begins.
TEST(LeadingVersionNumbers, ReadsAVersionTextAsQtReadsIt)
{
    // An empty number with suffixIndex 0 means nothing at the start of the text was read.
    struct Case {
        const char16_t* text;
        QVersionNumber number;
        qsizetype suffixIndex;
    };
    // For "1.2.3-beta" reading stops at 5, the hyphen; for "2147483647.2147483648" it stops at 10,
    // the dot, because the second segment, one above the int maximum, is not kept; a leading dot,
    // non-ASCII digits or an empty text read nothing.
    const Case cases[] = {
        {.text = u"1.2.3-beta", .number = {1, 2, 3}, .suffixIndex = 5},
        {.text = u"1.2.3+build.5", .number = {1, 2, 3}, .suffixIndex = 5},
        {.text = u"10.0.0.0.1", .number = {10, 0, 0, 0, 1}, .suffixIndex = 10},
        {.text = u"1.00", .number = {1, 0}, .suffixIndex = 4},
        {.text = u"01.0", .number = {1, 0}, .suffixIndex = 4},
        {.text = u"1.", .number = {1}, .suffixIndex = 1},
        {.text = u"1.x", .number = {1}, .suffixIndex = 1},
        {.text = u"1..2", .number = {1}, .suffixIndex = 1},
        {.text = u"1.-2", .number = {1}, .suffixIndex = 1},
        {.text = u"1.2 ", .number = {1, 2}, .suffixIndex = 3},
        {.text = u" 1. 2", .number = {1, 2}, .suffixIndex = 5},
        {.text = u"+1.+2", .number = {1, 2}, .suffixIndex = 5},
        {.text = u"2147483647.2147483648", .number = {2147483647}, .suffixIndex = 10},
        {.text = u"99999999999999999999.1", .number = {}, .suffixIndex = 0},
        {.text = u"\u0661.\u0662", .number = {}, .suffixIndex = 0},
        {.text = u".1", .number = {}, .suffixIndex = 0},
        {.text = u"beta", .number = {}, .suffixIndex = 0},
        {.text = u"", .number = {}, .suffixIndex = 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Labels each failure with its text, since every case shares the same two expectations.
        SCOPED_TRACE(text.toStdString());
        const zentor::resolve::LeadingVersionNumbers read = zentor::resolve::leadingVersionNumbers(text);
        // Segment lists are compared directly, so the number of segments must match as well as
        // their values.
        EXPECT_EQ(read.number.segments(), c.number.segments());
        EXPECT_EQ(read.suffixIndex, c.suffixIndex);
    }
}

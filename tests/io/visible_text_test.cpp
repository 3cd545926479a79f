/*
 * Checks that visibleText turns control characters into visible escapes, leaves all other text
 * alone and keeps a null text null.
 */
#include "io/visible_text.h"

#include <gtest/gtest.h>

namespace zentor::io {
namespace {

TEST(VisibleText, ShowsEveryControlCharacterAsAnEscape)
{
    // Line break, carriage return and tab get short escapes. The rest of C0, DEL and C1 (0x80 to
    // 0x9f) become "\x" with two lowercase hex digits. 0xa0 and above pass through, and a
    // backslash is not doubled.
    const struct {
        const char* what;
        QString text;
        QString visible;
    } cases[] = {
        {.what = "plain text", .text = "tool 1.0.0", .visible = "tool 1.0.0"},
        {.what = "line ends and tab", .text = "a\nb\r\tc", .visible = "a\\nb\\r\\tc"},
        {.what = "escape sequence", .text = "\x1b[2Jclear", .visible = "\\x1b[2Jclear"},
        {.what = "other C0", .text = QString(QChar(0)) + "\x07\x08\x1f", .visible = "\\x00\\x07\\x08\\x1f"},
        {.what = "DEL", .text = "a\x7f", .visible = "a\\x7f"},
        {.what = "C1", .text = QString(QChar(0x80)) + QChar(0x9b) + QChar(0x9f), .visible = "\\x80\\x9b\\x9f"},
        {.what = "beyond C1", .text = QString(QChar(0xa0)) + "é€", .visible = QString(QChar(0xa0)) + "é€"},
        {.what = "backslash", .text = "C:\\x1b", .visible = "C:\\x1b"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(visibleText(each.text), each.visible) << each.what;
}

TEST(VisibleText, KeepsNullAndEmptyApart)
{
    EXPECT_TRUE(visibleText(QString()).isNull());
    // An empty but non-null text stays non-null.
    EXPECT_FALSE(visibleText(QStringLiteral("")).isNull());
}

} // namespace
} // namespace zentor::io

/*
 * Tests ParseErrorLog. start names the source and clears earlier errors, readDocument records a
 * failed parse with its source and line, and addError's answer tells the caller whether to stop.
 */
#include "josch/parse_error_log.h"

#include <gtest/gtest.h>

namespace zentor::josch {
namespace {

TEST(ParseErrorLog, SyntaxErrorCarriesTheLineOfItsOffset)
{
    ParseErrorLog log;
    log.start("file.json");
    // The '@' is on the third line, so the reported line is 3.
    EXPECT_FALSE(log.readDocument("[\n1,\n@]\n"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.errors[0].message.startsWith("Failed to parse as JSON: "));
    EXPECT_EQ(log.errors[0].source, "file.json");
    EXPECT_EQ(log.errors[0].line, 3);
}

TEST(ParseErrorLog, LocationsCanBeSwitchedOff)
{
    ParseErrorLog log;
    log.reportLocation = false;
    log.start("-");
    // Empty input fails to parse; with locations off, the source is empty and the line unset.
    EXPECT_FALSE(log.readDocument(""));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].source, "");
    EXPECT_EQ(log.errors[0].line, std::nullopt);
}

TEST(ParseErrorLog, ErrorModeDecidesWhetherToStop)
{
    ParseErrorLog log;
    // The default mode keeps going, while StopAtFirst asks to stop; both errors are kept either
    // way.
    EXPECT_FALSE(log.addError("a"));
    log.errorMode = ErrorMode::StopAtFirst;
    EXPECT_TRUE(log.addError("b"));
    EXPECT_EQ(log.errors.size(), 2u);
    log.start("-");
    EXPECT_TRUE(log.errors.empty());
}

TEST(JsonInt32, OnlyIntegralNumbersInRangeConvert)
{
    // Fractions, values beyond 32 bits and strings all give 0.
    EXPECT_EQ(toInt32(QJsonValue(3010)), 3010);
    EXPECT_EQ(toInt32(QJsonValue(-7)), -7);
    EXPECT_EQ(toInt32(QJsonValue(1.5)), 0);
    EXPECT_EQ(toInt32(QJsonValue(4294967296.0)), 0);
    EXPECT_EQ(toInt32(QJsonValue("12")), 0);
}

} // namespace
} // namespace zentor::josch

/*
 * These tests cover how version::Parser and Version handle semantic-version texts. They check
 * which texts parse, the exact Parse_error message for each rejected text, how identifiers are
 * split and typed, and how versions are ordered. Parser().parse returns the major, minor and patch
 * numbers, the prerelease identifiers with their text and type, and the build strings.
 * Constructing a Version from text throws on invalid input. Comparison ignores build identifiers
 * and orders numeric prerelease identifiers of any length.
 */
#include "version/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using version::Identifier_type;
using version::Parse_error;
using version::Parser;
using version::Version;

namespace {

// The helper returns the Parse_error message, or "<parsed>" when nothing is thrown, so that an
// unexpected success shows up as a readable mismatch. Only Parse_error is caught, so any other
// exception escapes and fails the test.
std::string parseErrorOf(const std::string& text)
{
    try {
        Parser().parse(text);
    } catch (const Parse_error& error) {
        return error.what();
    }
    return "<parsed>";
}

} // namespace

TEST(Version, ParsesValidTexts)
{
    // 2147483647 is the largest 32-bit int. Leading zeros are accepted in build identifiers
    // ("build.01") and in alphanumeric prerelease identifiers ("0a").
    for (const char* text : {"1.0.0", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                             "1.0.0-x-y-z.-", "1.0.0+build.7", "1.0.0-beta+exp.sha.5114f85", "1.0.0-0a",
                             "1.0.0+build.01", "2147483647.0.0"}) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(Version{text});
    }
}

TEST(Version, RejectsInvalidTextsWithTheirMessages)
{
    // A text with missing or empty core numbers fails with the stoi messages, so those parts reach
    // the number conversion. 2147483648, which is one past the int maximum, gives the out-of-range
    // message.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {.text = "", .message = "invalid stoi argument"},
        {.text = "1", .message = "invalid stoi argument"},
        {.text = "1.2", .message = "invalid stoi argument"},
        {.text = "1..2", .message = "invalid stoi argument"},
        {.text = "01.0.0", .message = "leading 0 not allowed"},
        {.text = "1.00.0", .message = "leading 0 not allowed"},
        {.text = "1.0.0-01", .message = "numeric identifiers cannot have leading 0"},
        {.text = "1.0.0-", .message = "version identifier cannot be empty"},
        {.text = "1.0.0+", .message = "version identifier cannot be empty"},
        {.text = "1.0.0-a..b", .message = "version identifier cannot be empty"},
        {.text = "1.0.0-+b", .message = "version identifier cannot be empty"},
        {.text = "1.0.0+a..b", .message = "version identifier cannot be empty"},
        {.text = "v1.0.0", .message = "invalid character encountered: v"},
        {.text = "1.0.0-a_b", .message = "invalid character encountered: _"},
        {.text = "1.2.3.4", .message = "invalid character encountered: ."},
        {.text = "1-2.3.4", .message = "invalid character encountered: -"},
        {.text = "1.0.0-a+b+c", .message = "invalid character encountered: +"},
        {.text = "2147483648.0.0", .message = "stoi argument out of range"},
        {.text = "1.0.99999999999999999999", .message = "stoi argument out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseErrorOf(c.text), c.message);
    }
}

TEST(Version, ParseErrorIsARuntimeError)
{
    // The thrown error must be catchable as std::runtime_error.
    EXPECT_THROW(Version{"1.2"}, std::runtime_error);
}

TEST(Version, KeepsIdentifiersInTextOrderWithTheirTypes)
{
    // Splitting on dots gives the prerelease identifiers x-y-z, -, 7 and 0a, and the build strings
    // exp and 01. Hyphens stay inside prerelease identifiers because the first hyphen has already
    // opened the prerelease part.
    const auto parsed = Parser().parse("1.2.3-x-y-z.-.7.0a+exp.01");
    EXPECT_EQ(parsed.major, 1);
    EXPECT_EQ(parsed.minor, 2);
    EXPECT_EQ(parsed.patch, 3);
    ASSERT_EQ(parsed.prerelease.size(), 4u);
    EXPECT_EQ(parsed.prerelease[0].text, "x-y-z");
    EXPECT_EQ(parsed.prerelease[1].text, "-");
    EXPECT_EQ(parsed.prerelease[2].text, "7");
    EXPECT_EQ(parsed.prerelease[2].type, Identifier_type::Numeric);
    EXPECT_EQ(parsed.prerelease[3].text, "0a");
    EXPECT_EQ(parsed.prerelease[3].type, Identifier_type::Alphanumeric);
    EXPECT_EQ(parsed.build, (std::vector<std::string>{"exp", "01"}));
}

TEST(Version, OrdersByPrecedence)
{
    // Each text ranks strictly above the one before it.
    const std::vector<std::string> ascending = {
        "1.0.0-RC",  "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc",  "1.0.0-rc.1", "1.0.0", "2.0.0", "2.1.0", "2.1.1", "10.0.0",
    };
    // Every pair is compared, including each text with itself, and all six operators are checked.
    // "RC" ranks below "alpha" because uppercase letters sort before lowercase. beta.2 ranks below
    // beta.11 because numbers compare by value. rc.1 ranks below the plain 1.0.0.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(ascending[i] + " vs " + ascending[j]);
            const Version a{ascending[i]};
            const Version b{ascending[j]};
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a == b, i == j);
            EXPECT_EQ(a != b, i != j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a >= b, i >= j);
        }
    }
}

TEST(Version, IgnoresBuildIdentifiers)
{
    // All three pairs differ only after "+", so they must compare equal.
    EXPECT_EQ(Version{"1.0.0+a"}, Version{"1.0.0+b"});
    EXPECT_EQ(Version{"1.0.0+build.01"}, Version{"1.0.0"});
    EXPECT_EQ(Version{"1.0.0-rc.1+x"}, Version{"1.0.0-rc.1"});
}

TEST(Version, ComparesNumericIdentifiersOfAnyLength)
{
    // Far beyond 64 bits: compared without conversion, neither throwing nor wrapping.
    const std::string huge = "1.0.0-" + std::string(40, '9');
    // huge is 40 nines and larger is a 1 followed by 40 zeros, which is 41 digits. The longer
    // numeric identifier ranks higher.
    const std::string larger = "1.0.0-1" + std::string(40, '0');
    EXPECT_LT(Version{huge}, Version{larger});
    // These pairs straddle the signed 64-bit limit (2^63 - 1 against 2^63) and the unsigned one
    // (2^64 against twenty nines).
    EXPECT_LT(Version{"1.0.0-9223372036854775807"}, Version{"1.0.0-9223372036854775808"});
    EXPECT_LT(Version{"1.0.0-18446744073709551616"}, Version{"1.0.0-99999999999999999999"});
    EXPECT_EQ(Version{huge}, Version{huge});
    // A numeric identifier ranks below an alphanumeric one, however large the number is.
    EXPECT_LT(Version{larger}, Version{"1.0.0-a"});
}

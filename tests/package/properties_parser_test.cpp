/*
 * Feeds properties text straight to PropertiesParser and checks both its refusals, with exact
 * messages, and the values it stores into PackageProperties. The cases fix the line grammar of
 * key, optional bracketed locale, colon and value. They also fix how whitespace and line ends are
 * treated, which keys and values are valid, and how duplicates are found across locale spellings.
 * The last test shows that each parse() call starts from an empty record.
 */
#include "package/properties_parser.h"

#include <gtest/gtest.h>

namespace zentor {
namespace {

using types::DependencyOperator;
using types::PackageDependency;

// A fresh parser per call, so no state carries between cases.
std::expected<types::PackageProperties, PackageFile::Error> parse(const QString& text)
{
    return PropertiesParser(text).parse();
}

TEST(PropertiesParser, RejectsBadLinesWithTheirMessages)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Installed-Size takes plain decimal digits without sign or leading zero, up to 4294967295;
    // 4294967296 is refused. In Depends, "b>=1.0" without spaces, a trailing comma, an empty item
    // and parenthesized versions are all refused.
    const Case cases[] = {
        {.text = "Name: foo\n\nVersion 1.0", .message = "Parse error at line 3 - ':' is absent"},
        {.text = "Name: foo ", .message = "Wrong ending in properties file at line 1"},
        {.text = "\nName: foo\r\nVersion: 1.0\r\n", .message = "Wrong ending in properties file at line 2"},
        {.text = "Name:\t", .message = "Wrong ending in properties file at line 1"},
        {.text = "Name: foo\nLicense:", .message = "Key or value is empty at line 2"},
        {.text = ": foo", .message = "Key or value is empty at line 1"},
        {.text = "Title[DE]: Titel", .message = "Invalid key Title[DE] at line 1"},
        {.text = "Title[de-de]: Titel", .message = "Invalid key Title[de-de] at line 1"},
        // The key is shown as it stands, not read for the message's own places.
        {.text = "Title[%2-%1]: Titel", .message = "Invalid key Title[%2-%1] at line 1"},
        {.text = "Foo: bar", .message = "Unknown key Foo"},
        {.text = "name: foo", .message = "Unknown key name"},
        {.text = "Name: foo\nName: bar", .message = "Name property listed several times"},
        {.text = "Breaks: x", .message = "Breaks parsing not implemented"},
        {.text = "Conflicts: x", .message = "Conflicts parsing not implemented"},
        {.text = "Recommends: x", .message = "Recommends parsing not implemented"},
        {.text = "Architecture: win64-release-amd64", .message = "Invalid architecture"},
        {.text = "Architecture: Any", .message = "Invalid architecture"},
        {.text = "Depends: a, b (>= 1.0)", .message = "Invalid package format"},
        {.text = "Depends: a,", .message = "Invalid package format"},
        {.text = "Depends: a,,b", .message = "Invalid package format"},
        {.text = "Depends: b>=1.0", .message = "Invalid package format"},
        {.text = "Depends: b => 1.0", .message = "Invalid package format"},
        {.text = "Title: Plain", .message = "Invalid locale"},
        {.text = "Title[xx]: Unknown", .message = "Invalid locale"},
        {.text = "Title[de-DE]: A\nTitle[de|DE]: B", .message = "Title[de|DE] locale listed several times"},
        {.text = "Description[en]: A\nDescription: B", .message = "Description property listed several times"},
        {.text = "Title[en-US]: A\nTitle: B", .message = "Title property listed several times"},
        {.text = "Homepage: not a url", .message = "Invalid homepage URL"},
        {.text = "Installed-Size: 012", .message = "Invalid installed size"},
        {.text = "Installed-Size: 4294967296", .message = "Invalid installed size"},
        {.text = "Installed-Size: +5", .message = "Invalid installed size"},
        {.text = "Installed-Size: -1", .message = "Invalid installed size"},
        {.text = "Maintainers: Bob <bob.example.com>", .message = "Invalid maintainer format"},
        {.text = "Maintainers: <bob@example.com>", .message = "Invalid maintainer format"},
        {.text = "Maintainers: Bob <bob@example.com>, B<b <x@y>", .message = "Invalid maintainer format"},
        {.text = "Name: Foo", .message = "Invalid package name"},
        {.text = "Name: foo bar", .message = "Invalid package name"},
        {.text = "Provides: foo.bar", .message = "Invalid provided package name"},
        {.text = "Version: 1.2.3-RC1", .message = "Invalid package version"},
        {.text = "Version: 1.2+3", .message = "Invalid package version"},
        {.text = "Version: v1", .message = "Invalid package version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse(QString::fromUtf8(c.text));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message.toStdString(), c.message);
        // Every parse refusal carries code 0.
        EXPECT_EQ(result.error().code, 0);
    }
}

// A value longer than any package needs is refused before its syntax is
// checked, whatever it holds; one of the longest length is read.
TEST(PropertiesParser, RefusesAValueLongerThanTheBound)
{
    // The expected message spells 65536 while the values are sized from maxValueLength, so it
    // matches only while that bound is 65536. Maintainers reaches the bound as 5 + (longest - 6) +
    // 1. Depends reaches it as 2 + 2 * ((longest - 2) / 2), which equals longest only for an even
    // bound, as the assertion below checks.
    constexpr int longest = PropertiesParser::maxValueLength;
    const struct {
        const char* key;
        QString value;
    } cases[] = {
        {.key = "License", .value = QString(longest, 'x')},
        {.key = "Description[en]", .value = QString(longest, 'x')},
        {.key = "Maintainers", .value = "Ann <" + QString(longest - 6, '@') + ">"},
        {.key = "Depends", .value = "aa" + QString(",a").repeated((longest - 2) / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(c.value.size(), longest);
        const QString line = QString::fromLatin1(c.key) + ": " + c.value;
        const auto longestRead = parse("Name: foo\n" + line);
        EXPECT_TRUE(longestRead) << longestRead.error().message.toStdString();
        const auto refused = parse("Name: foo\n" + line + "x");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message.toStdString(),
                  std::string("Value of ") + c.key + " is longer than 65536 characters at line 2");
    }
}

// Runs of whitespace in License and maintainer names collapse to one space, and leading spaces are
// dropped. A dependency without an operator gets Any and an empty version. Locales written with
// "_" or "|" are stored with "-". downloadSize, never given, stays unset.
TEST(PropertiesParser, ReadsEveryKeyIntoItsMember)
{
    const auto result = parse("Name: foo\n"
                              "Version: 1.2.3-rc.1\n"
                              "Architecture: win32-release-amd64\n"
                              "Provides: bar\n"
                              "License:   GPL    2 or later\n"
                              "Homepage: https://example.com:8080/path?x=1\n"
                              "Installed-Size: 4294967295\n"
                              "Depends: a, b >= 1.0,   c  ==  2.0-rc.1\n"
                              "Maintainers: Ann <ann@example.com>,Bob  Builder <BOB@EXAMPLE.COM>\n"
                              "Title[en]: Foo\n"
                              "Title[de_DE]: Fu\n"
                              "Description[de|AT]: Beschreibung\n");
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(result->name, "foo");
    EXPECT_EQ(result->version, "1.2.3-rc.1");
    EXPECT_EQ(result->architecture, "win32-release-amd64");
    EXPECT_EQ(result->provides, "bar");
    EXPECT_EQ(result->license, "GPL 2 or later");
    EXPECT_EQ(result->homepage, QUrl("https://example.com:8080/path?x=1"));
    EXPECT_EQ(result->installedSize, std::optional<quint64>(4294967295u));
    EXPECT_FALSE(result->downloadSize);
    const QVector<PackageDependency> dependencies{
        {"a", DependencyOperator::Any, ""},
        {"b", DependencyOperator::GreaterOrEqual, "1.0"},
        {"c", DependencyOperator::Equal, "2.0-rc.1"},
    };
    EXPECT_EQ(result->dependencies, dependencies);
    EXPECT_EQ(result->maintainers, (QStringList{"Ann <ann@example.com>", "Bob Builder <BOB@EXAMPLE.COM>"}));
    EXPECT_EQ(result->titles, (QMap<QString, QString>{{"en", "Foo"}, {"de-DE", "Fu"}}));
    EXPECT_EQ(result->descriptions, (QMap<QString, QString>{{"de-AT", "Beschreibung"}}));
}

// Spaces around the colon and blank lines are optional. A locale on Name is accepted and ignored,
// and unlike a repeated plain Name, "Name[de]" then "Name[fr]" is no duplicate: the later value
// wins.
TEST(PropertiesParser, LineSpellingsThatMeanTheSame)
{
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {.text = "Name: foo", .name = "foo"},
        {.text = "Name:foo", .name = "foo"},
        {.text = "Name :   foo", .name = "foo"},
        {.text = "\n\nName: foo\n\n", .name = "foo"},
        {.text = "Name[de]: foo", .name = "foo"},
        {.text = "Name[de]: foo\nName[fr]: bar", .name = "bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(result->name, c.name);
    }
}

TEST(PropertiesParser, ValuesKeepWhatMustNotBeNormalized)
{
    // Values that pass validation are stored as written, and "any" and a bare "1" pass as
    // architecture and version.
    const auto result = parse("Homepage: example.com\nInstalled-Size: 0\nArchitecture: any\nVersion: 1");
    ASSERT_TRUE(result) << result.error().message.toStdString();
    // A bare host stays as written, without the scheme the validity test adds.
    EXPECT_EQ(result->homepage.toString(), "example.com");
    EXPECT_EQ(result->installedSize, std::optional<quint64>(0));
    EXPECT_EQ(result->architecture, "any");
    EXPECT_EQ(result->version, "1");
}

// Empty input has no lines to refuse, so parse() succeeds with every member at its default.
TEST(PropertiesParser, EmptyTextGivesADefaultRecord)
{
    const auto result = parse("");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, types::PackageProperties());
}

// If the first call's titles were kept, the second parse would fail with a duplicate Title[en];
// instead it succeeds with one title.
TEST(PropertiesParser, EachParseStartsAfresh)
{
    PropertiesParser parser("Name: foo\nTitle[en]: Foo");
    ASSERT_TRUE(parser.parse());
    const auto again = parser.parse();
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(again->titles.size(), 1);
}

} // namespace
} // namespace zentor

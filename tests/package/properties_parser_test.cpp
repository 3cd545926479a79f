#include "package/properties_parser.h"

#include <gtest/gtest.h>

namespace zentor {
namespace {

using types::DependencyOperator;
using types::PackageDependency;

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
    const Case cases[] = {
        {"Name: foo\n\nVersion 1.0", "Parse error at line 3 - ':' is absent"},
        {"Name: foo ", "Wrong ending in properties file at line 1"},
        {"\nName: foo\r\nVersion: 1.0\r\n", "Wrong ending in properties file at line 2"},
        {"Name:\t", "Wrong ending in properties file at line 1"},
        {"Name: foo\nLicense:", "Key or value is empty at line 2"},
        {": foo", "Key or value is empty at line 1"},
        {"Title[DE]: Titel", "Invalid key Title[DE] at line 1"},
        {"Title[de-de]: Titel", "Invalid key Title[de-de] at line 1"},
        {"Foo: bar", "Unknown key Foo"},
        {"name: foo", "Unknown key name"},
        {"Name: foo\nName: bar", "Name property listed several times"},
        {"Breaks: x", "Breaks parsing not implemented"},
        {"Conflicts: x", "Conflicts parsing not implemented"},
        {"Recommends: x", "Recommends parsing not implemented"},
        {"Architecture: win64-release-amd64", "Invalid architecture"},
        {"Architecture: Any", "Invalid architecture"},
        {"Depends: a, b (>= 1.0)", "Invalid package format"},
        {"Depends: a,", "Invalid package format"},
        {"Depends: a,,b", "Invalid package format"},
        {"Depends: b>=1.0", "Invalid package format"},
        {"Depends: b => 1.0", "Invalid package format"},
        {"Title: Plain", "Invalid locale"},
        {"Title[xx]: Unknown", "Invalid locale"},
        {"Title[de-DE]: A\nTitle[de|DE]: B", "Title[de|DE] locale listed several times"},
        {"Description[en]: A\nDescription: B", "Description property listed several times"},
        {"Title[en-US]: A\nTitle: B", "Title property listed several times"},
        {"Homepage: not a url", "Invalid homepage URL"},
        {"Installed-Size: 012", "Invalid installed size"},
        {"Installed-Size: 4294967296", "Invalid installed size"},
        {"Installed-Size: +5", "Invalid installed size"},
        {"Installed-Size: -1", "Invalid installed size"},
        {"Maintainers: Bob <bob.example.com>", "Invalid maintainer format"},
        {"Maintainers: <bob@example.com>", "Invalid maintainer format"},
        {"Maintainers: Bob <bob@example.com>, B<b <x@y>", "Invalid maintainer format"},
        {"Name: Foo", "Invalid package name"},
        {"Name: foo bar", "Invalid package name"},
        {"Provides: foo.bar", "Invalid provided package name"},
        {"Version: 1.2.3-RC1", "Invalid package version"},
        {"Version: 1.2+3", "Invalid package version"},
        {"Version: v1", "Invalid package version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse(QString::fromUtf8(c.text));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message.toStdString(), c.message);
        EXPECT_EQ(result.error().code, 0);
    }
}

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

TEST(PropertiesParser, LineSpellingsThatMeanTheSame)
{
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"Name: foo", "foo"},
        {"Name:foo", "foo"},
        {"Name :   foo", "foo"},
        {"\n\nName: foo\n\n", "foo"},
        {"Name[de]: foo", "foo"},
        {"Name[de]: foo\nName[fr]: bar", "bar"},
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
    const auto result = parse("Homepage: example.com\nInstalled-Size: 0\nArchitecture: any\nVersion: 1");
    ASSERT_TRUE(result) << result.error().message.toStdString();
    // A bare host stays as written, without the scheme the validity test adds.
    EXPECT_EQ(result->homepage.toString(), "example.com");
    EXPECT_EQ(result->installedSize, std::optional<quint64>(0));
    EXPECT_EQ(result->architecture, "any");
    EXPECT_EQ(result->version, "1");
}

TEST(PropertiesParser, EmptyTextGivesADefaultRecord)
{
    const auto result = parse("");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, types::PackageProperties());
}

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

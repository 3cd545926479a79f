#include "options/package_argument.h"

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

TEST(PackageArgument, TellsUrlsFromNames)
{
    const struct {
        QString argument;
        bool isUrl;
    } cases[] = {
        {.argument = "vendor-tools", .isUrl = false},
        {.argument = "file:///srv/a.zentor", .isUrl = true},
        {.argument = "https://repo.example/a.zentor", .isUrl = true},
        {.argument = "file:", .isUrl = true},
        {.argument = "/srv/a.zentor", .isUrl = true},
        {.argument = "c:/pkgs/a.zentor", .isUrl = true},
        {.argument = "C:\\pkgs\\a.zentor", .isUrl = false},
        {.argument = "Foo:bar", .isUrl = false},
        {.argument = "1a:b", .isUrl = false},
        {.argument = "relative/a.zentor", .isUrl = false},
        {.argument = "", .isUrl = false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.argument.toStdString());
        const auto result = parsePackageArgument(testCase.argument);
        ASSERT_TRUE(result.has_value());
        if (testCase.isUrl)
            EXPECT_TRUE(std::holds_alternative<QUrl>(*result));
        else
            EXPECT_EQ(std::get<PackageName>(*result), PackageName(testCase.argument));
    }
}

TEST(PackageArgument, AnAbsolutePathBecomesAFileUrl)
{
    const auto result = parsePackageArgument("/srv/pkgs/a b.zentor");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<QUrl>(*result), QUrl::fromLocalFile("/srv/pkgs/a b.zentor"));
}

TEST(PackageArgument, AnInvalidUrlIsAnError)
{
    const auto result = parsePackageArgument("//[bad");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), QString("The URL '//[bad' is not valid."));
}

// A URL is fetched as typed or not at all: one that reads as a URL only once
// repaired ("http://http//[::1") is refused as typed, with how to write it.
TEST(PackageArgument, AUrlThatReadsOnlyOnceRepairedIsAnError)
{
    for (const QString argument : {"http://[::1", "http://127.0.0.1:8O80/a.zentor", "https://exa mple.com/a.zentor"}) {
        const auto result = parsePackageArgument(argument);
        ASSERT_FALSE(result.has_value()) << argument.toStdString();
        EXPECT_TRUE(result.error().startsWith("The URL '" + argument + "' is not valid. It is a URL only once "
                                              "repaired: a URL is used as it is typed"))
            << result.error().toStdString();
    }
}

// A package name holds no ":", "/" or "@": an argument with a login names
// no package and is kept with its login hidden, so that no message, log
// line or history row of the run shows it; a URL whose login does not come
// off is refused, since every text of it would.
TEST(PackageArgument, AnArgumentWithALoginIsKeptWithTheLoginHidden)
{
    const struct {
        QString argument;
        std::optional<QString> name = std::nullopt;
        QString error = {};
    } cases[] = {
        {.argument = "Alice:S3cret@repo.example/pkgs/tool.zentor", .name = "***@repo.example/pkgs/tool.zentor"},
        {.argument = "HTTPS://alice:S3cret@repo.example/tool.zentor", .name = "HTTPS://***@repo.example/tool.zentor"},
        {.argument = "Alice\uFF1AS3cret\uFF20host", .name = "***\uFF20host"},
        {.argument = "https://alice:#S3cret@127.0.0.1/tool.zentor",
         .error = "The URL 'https://***@127.0.0.1/tool.zentor' is not valid. It holds a login that cannot be told "
                  "apart from the address."},
        {.argument = "http://alice:S3cret@[::1",
         .error = "The URL 'http://***@[::1' is not valid. It holds a login that cannot be told apart from the "
                  "address."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.argument.toStdString());
        const auto result = parsePackageArgument(each.argument);
        if (each.name) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(std::get<PackageName>(*result), PackageName(*each.name));
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), each.error);
        }
    }
    EXPECT_EQ(packageArgumentText("https://alice:S3cret@repo.example/tool.zentor"),
              "https://***@repo.example/tool.zentor");
    EXPECT_EQ(packageArgumentText("http://[::1"), "http://[::1");
}

} // namespace
} // namespace zentor::options

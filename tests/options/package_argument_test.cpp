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

} // namespace
} // namespace zentor::options

#include "options/package_argument.h"
#include "util/repository_url_check.h"

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

TEST(PackageArgument, TellsUrlsFromNames)
{
    enum class Kind { Name, Url, RefusedUrl };
    const struct {
        QString argument;
        Kind kind;
    } cases[] = {
        {.argument = "vendor-tools", .kind = Kind::Name},
        {.argument = "file:///srv/a.zentor", .kind = Kind::Url},
        {.argument = "https://repo.example/a.zentor", .kind = Kind::Url},
        {.argument = "/srv/a.zentor", .kind = Kind::Url},
        // A scheme, or a drive letter, that is no URL as typed.
        {.argument = "file:", .kind = Kind::RefusedUrl},
        {.argument = "c:/pkgs/a.zentor", .kind = Kind::RefusedUrl},
        {.argument = "ftp://repo.example/a.zentor", .kind = Kind::RefusedUrl},
        {.argument = "C:\\pkgs\\a.zentor", .kind = Kind::Name},
        {.argument = "Foo:bar", .kind = Kind::Name},
        {.argument = "1a:b", .kind = Kind::Name},
        {.argument = "relative/a.zentor", .kind = Kind::Name},
        {.argument = "", .kind = Kind::Name},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.argument.toStdString());
        const auto result = parsePackageArgument(testCase.argument);
        ASSERT_EQ(result.has_value(), testCase.kind != Kind::RefusedUrl);
        if (testCase.kind == Kind::Url) {
            EXPECT_TRUE(std::holds_alternative<QUrl>(*result));
        } else if (testCase.kind == Kind::Name) {
            EXPECT_EQ(std::get<PackageName>(*result), PackageName(testCase.argument));
        }
    }
}

TEST(PackageArgument, AnAbsolutePathBecomesAFileUrl)
{
    const auto result = parsePackageArgument("/srv/pkgs/a b.zentor");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<QUrl>(*result), QUrl::fromLocalFile("/srv/pkgs/a b.zentor"));
}

// A URL is fetched as typed or not at all: one that reads as a URL only once
// repaired ("http://http//[::1") is refused as typed, its login hidden, with
// how to write it.
TEST(PackageArgument, AUrlThatReadsOnlyOnceRepairedIsAnError)
{
    const struct {
        QString argument;
        QString shown;
    } cases[] = {
        {.argument = "http://[bad", .shown = "http://[bad"},
        {.argument = "http://[::1", .shown = "http://[::1"},
    };
    for (const auto& each : cases) {
        const auto result = parsePackageArgument(each.argument);
        ASSERT_FALSE(result.has_value()) << each.argument.toStdString();
        EXPECT_EQ(result.error(), "The URL '" + each.shown + "' is not valid. It is a URL only once repaired: "
                                      + util::repositoryUrlMend() + ".");
    }
    // Where the cause is known, it is said.
    const struct {
        QString argument;
        QString error;
    } causes[] = {
        {.argument = "file://h/a.zentor",
         .error = "The URL 'file://h/a.zentor' is not valid. A file URL names a file of this machine, with no host "
                  "(\"file:///srv/varo/\")."},
        {.argument = "http://127.1/a.zentor",
         .error = "The URL 'http://127.1/a.zentor' is not valid. Its host \"127.1\" is the IPv4 address 127.0.0.1 "
                  "written short (write it \"127.0.0.1\")."},
        {.argument = "http://h/r/../a.zentor",
         .error = "The URL 'http://h/r/../a.zentor' is not valid. Its path holds a \".\" or \"..\" segment, which "
                  "the request would resolve away (\"/r/../x/\" asks for \"/x/\")."},
        {.argument = "//h/a.zentor",
         .error = "The URL '//h/a.zentor' is not valid. Its path begins with \"//\", which some readers of URLs take "
                  "for the start of a host."},
        {.argument = "http://127.0.0.1:8O80/a.zentor",
         .error = "The URL 'http://***/a.zentor' is not valid. Its port is not a number from 0 to 65535 in digits "
                  "alone."},
        {.argument = "https://exa mple.com/a.zentor",
         .error = "The URL 'https://exa mple.com/a.zentor' is not valid. Its host holds a blank, which no host name "
                  "holds."},
        {.argument = "/srv/a\u200B.zentor",
         .error = "The URL '/srv/a\\u200b.zentor' is not valid. It holds a character that is not seen as itself "
                  "(U+200B)."},
        {.argument = "https://:secret@h/a.zentor",
         .error = "The URL 'https://***@h/a.zentor' is not valid. It holds a password without a user name, which logs "
                  "nobody in."},
    };
    for (const auto& each : causes) {
        const auto result = parsePackageArgument(each.argument);
        ASSERT_FALSE(result.has_value()) << each.argument.toStdString();
        EXPECT_EQ(result.error(), each.error);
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

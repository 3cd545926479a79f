#include "util/url_credentials.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {
namespace {

TEST(UrlCredentials, TakesOutWholeLogins)
{
    const struct {
        QString text;
        QString logged;
    } cases[] = {
        {.text = "https://user:secret@repo.example/path/", .logged = "https://repo.example/path/"},
        {.text = "RepositoryUrl=http://user:s3cr3t@repo.example:8080/x",
         .logged = "RepositoryUrl=http://repo.example:8080/x"},
        {.text = "https://:secret@repo.example/", .logged = "https://repo.example/"},
        // The user name alone is half of the secret pair.
        {.text = "https://user@repo.example/", .logged = "https://repo.example/"},
        // An unescaped "@" in the password: the authority ends at the last one.
        {.text = "https://user:p@ss@repo.example/", .logged = "https://repo.example/"},
        // A blank in a quoted value's password.
        {.text = "RepositoryUrl=https://user:my pass@repo.example/",
         .logged = "RepositoryUrl=https://repo.example/"},
        {.text = "two http://a:1@one.example/ and ftp://b:2@two.example",
         .logged = "two http://one.example/ and ftp://two.example"},
        // Nothing to take out.
        {.text = "https://repo.example:8080/path?to=a@b", .logged = "https://repo.example:8080/path?to=a@b"},
        {.text = "key=value:with@colon", .logged = "key=value:with@colon"},
        {.text = "", .logged = ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(withoutUrlLogins(each.text), each.logged) << each.text.toStdString();
    EXPECT_EQ(withoutUrlLogins(QStringList{"-c", "RepositoryUrl=https://u:p@h/"}),
              (QStringList{"-c", "RepositoryUrl=https://h/"}));
}

TEST(UrlCredentials, ALoginNeedsAUserNameAndComesDecoded)
{
    const struct {
        const char* url;
        std::optional<Login> login;
    } cases[] = {
        {.url = "https://alice:secret@repo.example/", .login = Login{.user = "alice", .password = "secret"}},
        {.url = "https://alice@repo.example/", .login = Login{.user = "alice", .password = ""}},
        {.url = "https://al%20ice:p%40ss%3Aword@repo.example/", .login = Login{.user = "al ice", .password = "p@ss:word"}},
        {.url = "https://:secret@repo.example/", .login = std::nullopt},
        {.url = "https://repo.example/", .login = std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(loginOf(QUrl(each.url)), each.login) << each.url;
}

TEST(UrlCredentials, OneServerIsOneSchemeHostAndPort)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {.a = "http://repo.example/a/", .b = "http://REPO.example:80/b", .same = true},
        {.a = "https://u:p@repo.example/", .b = "https://repo.example:443/", .same = true},
        {.a = "http://repo.example/", .b = "https://repo.example/", .same = false},
        {.a = "http://repo.example/", .b = "http://repo.example:8080/", .same = false},
        {.a = "http://repo.example/", .b = "http://mirror.example/", .same = false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(isSameServer(QUrl(each.a), QUrl(each.b)), each.same) << each.a << " " << each.b;
}

} // namespace
} // namespace zentor::util

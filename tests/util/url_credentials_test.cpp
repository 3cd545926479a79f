#include "util/url_credentials.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {
namespace {

TEST(UrlCredentials, TakesOutPasswordsOnly)
{
    const struct {
        QString text;
        QString logged;
    } cases[] = {
        {.text = "https://user:secret@repo.example/path/", .logged = "https://user@repo.example/path/"},
        {.text = "RepositoryUrl=http://user:s3cr3t@repo.example:8080/x",
         .logged = "RepositoryUrl=http://user@repo.example:8080/x"},
        {.text = "https://:secret@repo.example/", .logged = "https://@repo.example/"},
        // An unescaped "@" in the password: the authority ends at the last one.
        {.text = "https://user:p@ss@repo.example/", .logged = "https://user@repo.example/"},
        // A blank in a quoted value's password.
        {.text = "RepositoryUrl=https://user:my pass@repo.example/",
         .logged = "RepositoryUrl=https://user@repo.example/"},
        {.text = "two http://a:1@one.example/ and ftp://b:2@two.example",
         .logged = "two http://a@one.example/ and ftp://b@two.example"},
        // Nothing to take out.
        {.text = "https://user@repo.example/", .logged = "https://user@repo.example/"},
        {.text = "https://repo.example:8080/path?to=a@b", .logged = "https://repo.example:8080/path?to=a@b"},
        {.text = "key=value:with@colon", .logged = "key=value:with@colon"},
        {.text = "", .logged = ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(withoutUrlPasswords(each.text), each.logged) << each.text.toStdString();
    EXPECT_EQ(withoutUrlPasswords(QStringList{"-c", "RepositoryUrl=https://u:p@h/"}),
              (QStringList{"-c", "RepositoryUrl=https://u@h/"}));
}

} // namespace
} // namespace zentor::util

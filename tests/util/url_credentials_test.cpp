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
        {"https://user:secret@repo.example/path/", "https://user@repo.example/path/"},
        {"RepositoryUrl=http://user:s3cr3t@repo.example:8080/x", "RepositoryUrl=http://user@repo.example:8080/x"},
        {"https://:secret@repo.example/", "https://@repo.example/"},
        // An unescaped "@" in the password: the authority ends at the last one.
        {"https://user:p@ss@repo.example/", "https://user@repo.example/"},
        // A blank in a quoted value's password.
        {"RepositoryUrl=https://user:my pass@repo.example/", "RepositoryUrl=https://user@repo.example/"},
        {"two http://a:1@one.example/ and ftp://b:2@two.example", "two http://a@one.example/ and ftp://b@two.example"},
        // Nothing to take out.
        {"https://user@repo.example/", "https://user@repo.example/"},
        {"https://repo.example:8080/path?to=a@b", "https://repo.example:8080/path?to=a@b"},
        {"key=value:with@colon", "key=value:with@colon"},
        {"", ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(withoutUrlPasswords(each.text), each.logged) << each.text.toStdString();
    EXPECT_EQ(withoutUrlPasswords(QStringList{"-c", "RepositoryUrl=https://u:p@h/"}),
              (QStringList{"-c", "RepositoryUrl=https://u@h/"}));
}

} // namespace
} // namespace zentor::util

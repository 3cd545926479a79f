#include "util/plain_url.h"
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
        // What a URL reader takes for "@": IDNA's forms of it, and its encoding.
        {.text = "https://user:secret\uFF20repo.example/", .logged = "https://repo.example/"},
        {.text = "https://user:secret\uFE6Brepo.example/", .logged = "https://repo.example/"},
        {.text = "https://user:secret%40repo.example/", .logged = "https://repo.example/"},
        // A URL whose login stays in what it takes for its address, as the
        // network layer quotes it in an error.
        {.text = "Error transferring http://http//user:secret@repo.example:8O80/v/list.json - server replied",
         .logged = "Error transferring http://***@repo.example:8O80/v/list.json - server replied"},
        {.text = "at http://127.0.0.1:80//user:secret@x/v/ and dave:pw@host/x",
         .logged = "at http://***@x/v/ and dave:pw@host/x"},
        // Nothing to take out: a login hidden already stays hidden.
        {.text = "opening file://***@x/v/ or http://***@host:8O80/v/",
         .logged = "opening file://***@x/v/ or http://***@host:8O80/v/"},
        {.text = "https://repo.example:8080/path?to=a@b", .logged = "https://repo.example:8080/path?to=a@b"},
        {.text = "Error transferring https://repo.example/v/a:b@c/list.json - server replied",
         .logged = "Error transferring https://repo.example/v/a:b@c/list.json - server replied"},
        {.text = "key=value:with@colon", .logged = "key=value:with@colon"},
        {.text = "", .logged = ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(withoutUrlLogins(each.text), each.logged) << each.text.toStdString();
    EXPECT_EQ(withoutUrlLogins(QStringList{"-c", "RepositoryUrl=https://u:p@h/"}),
              (QStringList{"-c", "RepositoryUrl=https://***@h/"}));
}

// Read as a repository URL is read, a text may keep a user and password in
// what the URL takes for its scheme, host or path; such a login is found and
// hidden, where a URL that reads cleanly only loses its own login.
TEST(UrlCredentials, ALoginLeftInTheAddressIsFoundAndHidden)
{
    const struct {
        QString text;
        bool refused;
        QString shown;
    } cases[] = {
        // The user's name read as the scheme.
        {.text = "alice:secret@repo.example/varo/", .refused = true, .shown = "***@repo.example/varo/"},
        // A local path's "//".
        {.text = "//alice:secret@repo.example/varo/", .refused = true, .shown = "***@repo.example/varo/"},
        {.text = "http:alice:secret@repo.example/varo/", .refused = true, .shown = "***@repo.example/varo/"},
        {.text = "http:/alice:secret@repo.example/varo/", .refused = true, .shown = "***@repo.example/varo/"},
        // Read as the host "http" and a path, after "http://" once more.
        {.text = "http://alice:secret@repo.example:8O80/varo/", .refused = true, .shown = "http://***/varo/"},
        {.text = "http://alice:secret@repo example/varo/", .refused = true, .shown = "http://***@repo example/varo/"},
        {.text = " http://alice:se/cret@repo.example/varo/ ", .refused = true,
         .shown = " http://***@repo.example/varo/ "},
        {.text = "http://alice:se#cret@repo.example/varo/", .refused = true,
         .shown = "http://***@repo.example/varo/"},
        {.text = "http://alice:se?cret@repo.example/varo/", .refused = true,
         .shown = "http://***@repo.example/varo/"},
        {.text = "https://alice:se@cret@repo.example/", .refused = true, .shown = "https://***@repo.example/"},
        // Clean, with the login in its path.
        {.text = "http://http://alice:secret@repo.example/", .refused = true, .shown = "http://***@repo.example/"},
        {.text = "file:////alice:secret@repo.example/varo/", .refused = true,
         .shown = "file://***@repo.example/varo/"},
        // "@" as IDNA reads it in a host name, or encoded; ":" likewise.
        {.text = "https://alice:secret\uFF20repo.example/varo/", .refused = true,
         .shown = "https://***\uFF20repo.example/varo/"},
        {.text = "https://alice:secret\uFE6Brepo.example/varo/", .refused = true,
         .shown = "https://***\uFE6Brepo.example/varo/"},
        {.text = "alice:secret\uFF20repo.example/varo/", .refused = true, .shown = "***\uFF20repo.example/varo/"},
        {.text = "alice\uFF1Asecret\uFF20repo.example/varo/", .refused = true,
         .shown = "***\uFF20repo.example/varo/"},
        {.text = "https://alice:secret%40repo.example/varo/", .refused = true,
         .shown = "https://***%40repo.example/varo/"},
        // As the lenient reading stored it, and behind a clean server.
        {.text = "http://https//alice:secret\uFF20repo.example/varo/", .refused = true,
         .shown = "http://***\uFF20repo.example/varo/"},
        {.text = "https://repo.example//alice:secret@mirror.example/", .refused = true,
         .shown = "https://***@mirror.example/"},
        // A ":" and an "@" in the path of a URL that reads cleanly are address,
        // in whatever form.
        {.text = "https://repo.example/v/a:b@c/", .refused = false, .shown = "https://repo.example/v/a:b@c/"},
        {.text = "https://repo.example/pkgs/v1:stable@latest/", .refused = false,
         .shown = "https://repo.example/pkgs/v1:stable@latest/"},
        {.text = "https://repo.example/v/a:b\uFF20c/", .refused = false,
         .shown = "https://repo.example/v/a:b\uFF20c/"},
        // Not read cleanly, without a password: a user name that stays in
        // the address, an authority that is no host and port, which hides
        // what a password would be.
        {.text = "http://alice@repo.example:8O80/varo/", .refused = true, .shown = "http://***/varo/"},
        {.text = "alice://#secret@repo.example/varo/", .refused = true, .shown = "alice://***@repo.example/varo/"},
        {.text = "http://repo.example:8O80/varo/", .refused = true, .shown = "http://***/varo/"},
        {.text = "http://alice:secret", .refused = true, .shown = "http://***"},
        {.text = " ", .refused = true, .shown = " "},
        {.text = "http://[::1", .refused = true, .shown = "http://[::1"},
        // A text that begins with a host name has no login.
        {.text = "alice:secret@repo.example:8080/varo/", .refused = true, .shown = "***@repo.example:8080/varo/"},
        {.text = "alice@repo.example/varo/", .refused = true, .shown = "***@repo.example/varo/"},
        // The URL's own login, or none, shown as typed.
        {.text = "https://alice:secret@repo.example/varo/", .refused = false,
         .shown = "https://***@repo.example/varo/"},
        {.text = "http://repo.example/@team/varo/", .refused = false, .shown = "http://repo.example/@team/varo/"},
        {.text = "http://[::1]:8080/@team/", .refused = false, .shown = "http://[::1]:8080/@team/"},
        // An IPv6 address with the zone it lies in.
        {.text = "http://[fe80::1%25eth0]:8080/r/", .refused = false, .shown = "http://[fe80::1%25eth0]:8080/r/"},
        {.text = "https://repo.example/varo/?token=a:b@c", .refused = false,
         .shown = "https://repo.example/varo/?token=a:b@c"},
        {.text = "/srv/varo@2/", .refused = false, .shown = "/srv/varo@2/"},
    };
    for (const auto& each : cases) {
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.text);
        EXPECT_EQ(!read, each.refused) << each.text.toStdString();
        EXPECT_EQ(urlTextWithoutLogin(each.text), each.shown) << each.text.toStdString();
    }
}

// A refused text, which a server may have sent (a redirect, a list's
// location), is shown with each character that does not show as written
// escaped, its login hidden: it can neither colour, turn nor break the line.
TEST(UrlCredentials, ARefusedTextShowsEveryCharacterAsWritten)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {.text = "http://h/\x1b[31mred/", .shown = "http://h/\\x1b[31mred/"},
        {.text = "http://h/q\u202Eexe.txt/", .shown = "http://h/q\\u202eexe.txt/"},
        {.text = "http://h/a\nI zentor: forged/", .shown = "http://h/a\\x0aI zentor: forged/"},
        {.text = "http://h/a\u2028b\u200B/", .shown = "http://h/a\\u2028b\\u200b/"},
        {.text = "q\U000E0001.zentor", .shown = "q\\U000e0001.zentor"},
        {.text = "http://alice:secret@h/\x1b[2J", .shown = "http://***@h/\\x1b[2J"},
        {.text = "\u200Bhttp://alice:secret@h/", .shown = "***@h/"},
        // A blank other than the ASCII one, which would look like it.
        {.text = "http://h/a b\u00A0c\u3000/\u00E4", .shown = "http://h/a b\\xa0c\\u3000/\u00E4"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(refusedUrlText(each.text), each.shown) << each.text.toStdString();
}

// A query or fragment right after the host holds an "@" as address where a
// "=" stands before it in its own parameter, as a parameter's value
// ("?email=me@corp.example"): a log line and a message show the text whole. Without one, or behind a
// ":" that no port number follows, what stands before the "@" may be a
// password, and is hidden.
TEST(UrlCredentials, AParameterAfterTheHostIsNoLogin)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {.text = "https://repo.example?email=me@corp.example", .shown = "https://repo.example?email=me@corp.example"},
        {.text = "https://repo.example:8443#to=me@corp.example",
         .shown = "https://repo.example:8443#to=me@corp.example"},
        {.text = "https://alice#PW@repo.example/v/", .shown = "https://***@repo.example/v/"},
        {.text = "https://alice?PW@repo.example/v/", .shown = "https://***@repo.example/v/"},
        // A parameter after the login makes it none.
        {.text = "https://alice#PW@repo.example/v/?to=me@corp.example", .shown = "https://***@corp.example"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(urlForLog(QUrl(each.text)), each.shown);
        EXPECT_EQ(withoutUrlLogins(each.text), each.shown);
        EXPECT_EQ(urlTextWithoutLogin(each.text), each.shown);
        EXPECT_EQ(refusedUrlText(each.text), each.shown);
    }
    EXPECT_EQ(urlTextWithoutLogin("https://alice:?pw=1@repo.example/v/"), "https://***@repo.example/v/");
}

// Whatever shape a URL has, its log line shows nothing before an "@" of
// what it takes for its address; a URL that reads cleanly only loses its login.
TEST(UrlCredentials, ALogLineShowsNoLoginInAnyShape)
{
    const struct {
        QUrl url;
        QString logged;
    } cases[] = {
        {.url = QUrl::fromUserInput("http://dave:secret@host:8O80/v/"), .logged = "http://***@host:8O80/v/"},
        {.url = QUrl::fromUserInput("http://dave:secret@exa mple/v/"), .logged = "http://***@exa mple/v/"},
        {.url = QUrl::fromUserInput("http://dave:secret@[::1"), .logged = "http://***@[::1"},
        {.url = QUrl::fromUserInput("dave:secret@host/x"), .logged = "***@host/x"},
        {.url = QUrl::fromUserInput("https://dave:secret\uFF20host/v/"), .logged = "http://***\uFF20host/v/"},
        {.url = QUrl::fromUserInput("http://dave@host:8O80/v/"), .logged = "http://***@host:8O80/v/"},
        {.url = QUrl("file:////dave:secret@host/v/"), .logged = "file://***@host/v/"},
        {.url = QUrl("http://127.0.0.1:8080//dave:secret@x/v/"), .logged = "http://***@x/v/"},
        {.url = QUrl("https://dave:secret@repo.example/v/a:b@c/"), .logged = "https://repo.example/v/a:b@c/"},
        {.url = QUrl("file:///srv/varo@2/"), .logged = "file:///srv/varo@2/"},
        {.url = QUrl("http://host:8O80/"), .logged = ""},
        // A URL that reads cleanly is logged as the value that is requested:
        // encoded as sent, its host in the ASCII form that is looked up.
        {.url = QUrl("http://dave:secret@h/my%20repo/%C3%A9%0A/"), .logged = "http://h/my%20repo/%C3%A9%0A/"},
        {.url = QUrl("https://b\u00FCcher.example/r/"), .logged = "https://xn--bcher-kva.example/r/"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(urlForLog(each.url), each.logged) << each.url.toString().toStdString();
}

// The network layer's texts quote the URL as its text or its local path.
TEST(UrlCredentials, AnErrorAboutAUrlQuotesItAsALogLineShowsIt)
{
    const QUrl file("file:////dave:secret@host/v/list.json");
    EXPECT_EQ(withUrlForLog("Error opening //dave:secret@host/v/list.json: No such file or directory", file),
              "Error opening file://***@host/v/list.json: No such file or directory");
    const QUrl server = QUrl::fromUserInput("http://dave:secret@host:8O80/v/list.json");
    EXPECT_EQ(withUrlForLog("Error transferring " + server.toString() + " - server replied: Not Found", server),
              "Error transferring http://***@host:8O80/v/list.json - server replied: Not Found");
    EXPECT_EQ(withUrlForLog("Host http not found", server), "Host http not found");
    // A part that the reading made of a login, named alone.
    EXPECT_EQ(withUrlForLog("Protocol \"dave\" is unknown", QUrl::fromUserInput("dave:secret@host/v/")),
              "Protocol \"***\" is unknown");
    EXPECT_EQ(withUrlForLog("Host dave not found", QUrl::fromUserInput("https://dave:#secret@host/v/")),
              "Host *** not found");
    EXPECT_EQ(withUrlForLog("Host repo.example not found", QUrl("https://dave:secret@repo.example/v/")),
              "Host repo.example not found");
    // A part longer than a regular expression may be is hidden all the same.
    const QString longScheme = QString("dave").repeated(10000);
    EXPECT_EQ(withUrlForLog("Protocol \"" + longScheme + "\" is unknown; " + longScheme + "x",
                            QUrl(longScheme + ":secret@host/v/")),
              "Protocol \"***\" is unknown; " + longScheme + "x");
}

// A command line's values are shown as typed with their logins hidden, an
// option's "key=value" after its key.
TEST(UrlCredentials, ArgumentsKeepNoLoginInAnyShape)
{
    EXPECT_EQ(withoutUrlLogins(QStringList{"set-config", "RepositoryUrl", "alice:secret@repo.example/", "-c",
                                           "RepositoryUrl=http:/alice:secret@repo.example/", "-c",
                                           "RepositoryUrl=https://alice:secret@repo.example/",
                                           "http://repo.example/@team/", "=https://alice:secret@repo.example/",
                                           "\u00A0https://alice:secret@repo.example/"}),
              (QStringList{"set-config", "RepositoryUrl", "***@repo.example/", "-c", "RepositoryUrl=***@repo.example/",
                           "-c", "RepositoryUrl=https://***@repo.example/", "http://repo.example/@team/",
                           "=https://***@repo.example/", "\u00A0https://***@repo.example/"}));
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

#include "util/plain_url.h"
#include "util/url_credentials.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {

void PrintTo(UrlFault fault, std::ostream* out)
{
    *out << "UrlFault " << int(fault);
}

void PrintTo(const std::expected<QUrl, UrlFault>& read, std::ostream* out)
{
    if (read)
        *out << read->toString(QUrl::FullyEncoded).toStdString();
    else
        PrintTo(read.error(), out);
}

namespace {

// A text that is plain as typed is the URL it says, in the one text that
// the URL writes: a scheme and host in lower case, a host in Unicode in its
// IDNA form, a text that begins with a host name a URL of http, a local
// file's path a file URL.
TEST(PlainUrl, APlainTextIsTheUrlItSays)
{
    const struct {
        QString typed;
        QString value;
    } cases[] = {
        {.typed = "https://repo.example/varo/", .value = "https://repo.example/varo/"},
        {.typed = "HTTPS://Repo.Example:8443/v/", .value = "https://repo.example:8443/v/"},
        {.typed = "http://alice:pa%20ss%3Aw0rd%21@repo.example/auth/",
         .value = "http://alice:pa%20ss%3Aw0rd%21@repo.example/auth/"},
        {.typed = "http://[::1]:8080/@team/", .value = "http://[::1]:8080/@team/"},
        {.typed = "https://repo.example/pkgs/v1:stable@latest/", .value = "https://repo.example/pkgs/v1:stable@latest/"},
        {.typed = "https://repo.example/v/?token=a:b@c#x", .value = "https://repo.example/v/?token=a:b@c#x"},
        {.typed = "https://git.example/projects/group%2Fvaro/", .value = "https://git.example/projects/group%2Fvaro/"},
        {.typed = "http://h/a/,h/b/", .value = "http://h/a/,h/b/"},
        {.typed = "http://h/a.../.b/..c/?q=../#..", .value = "http://h/a.../.b/..c/?q=../#.."},
        {.typed = "http://127.0.0.1", .value = "http://127.0.0.1"},
        {.typed = "https://repo.example/v/a:b@c/", .value = "https://repo.example/v/a:b@c/"},
        {.typed = "https://alice:secret@repo.example/v/", .value = "https://alice:secret@repo.example/v/"},
        {.typed = "http://m\u00FCnchen.example/r/", .value = "http://xn--mnchen-3ya.example/r/"},
        // A host name begins the text.
        {.typed = "repo.example/r/", .value = "http://repo.example/r/"},
        {.typed = "localhost:8080/r/?q", .value = "http://localhost:8080/r/?q"},
        {.typed = "[::1]:8080/r/", .value = "http://[::1]:8080/r/"},
        {.typed = "m\u00FCnchen.example", .value = "http://xn--mnchen-3ya.example"},
        {.typed = "example.org/repo", .value = "http://example.org/repo"},
        // Local files.
        {.typed = "/srv/varo/", .value = "file:///srv/varo/"},
        {.typed = "/srv/my pkgs/\u00E4 100%.zentor", .value = "file:///srv/my%20pkgs/%C3%A4%20100%25.zentor"},
        {.typed = "file:///srv/varo/", .value = "file:///srv/varo/"},
        {.typed = "FILE:/srv/a%20b/", .value = "file:///srv/a%20b/"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.typed);
        ASSERT_TRUE(read.has_value()) << int(read.error());
        EXPECT_EQ(read->toString(QUrl::FullyEncoded), each.value);
    }
}

// The authority is split as typed, its user information at its last "@",
// and the user name and password are decoded once.
TEST(PlainUrl, ALoginIsSplitAsTypedAndDecodedOnce)
{
    const struct {
        QString typed;
        std::optional<Login> login;
    } cases[] = {
        {.typed = "http://alice:pa%20ss%3Aw0rd%21@h/auth/", .login = Login{.user = "alice", .password = "pa ss:w0rd!"}},
        {.typed = "https://a%40b:p%40ss%2Fw%3F%23@h/", .login = Login{.user = "a@b", .password = "p@ss/w?#"}},
        {.typed = "https://alice:%2540@h/", .login = Login{.user = "alice", .password = "%40"}},
        {.typed = "https://alice@h/", .login = Login{.user = "alice", .password = ""}},
        {.typed = "https://alice:@h/", .login = Login{.user = "alice", .password = ""}},
        {.typed = "https://:secret@h/", .login = std::nullopt},
        {.typed = "https://h/a@b/", .login = std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.typed);
        ASSERT_TRUE(read.has_value()) << int(read.error());
        EXPECT_EQ(loginOf(*read), each.login);
        EXPECT_EQ(read->host(), "h");
    }
}

// Nothing is trimmed, completed or repaired: a text that is a URL only once
// read otherwise is refused, and one whose "@" a reader may take for a
// login's is refused for that login.
TEST(PlainUrl, ATextThatIsNoUrlAsTypedIsRefused)
{
    using enum UrlFault;
    const struct {
        QString typed;
        UrlFault fault;
    } cases[] = {
        // A scheme misspelt, or written with what is no part of it.
        {.typed = "http//repo.example/r/", .fault = NotAnAddress},
        {.typed = "http:/repo.example/r/", .fault = NotAnAddress},
        {.typed = "https:repo.example/r/", .fault = NotAnAddress},
        {.typed = "ht\u00ADtp://repo.example/r/", .fault = NotAnAddress},
        {.typed = "ht\u200Dtp://repo.example/r/", .fault = NotAnAddress},
        {.typed = "\uFF48\uFF54\uFF54\uFF50://repo.example/r/", .fault = NotAnAddress},
        {.typed = "http\uFF1A//repo.example/r/", .fault = NotAnAddress},
        {.typed = "http%3A//repo.example/r/", .fault = NotAnAddress},
        // Blanks and invisible characters, wherever they stand.
        {.typed = "\u200Bhttp://repo.example/r/", .fault = NotAnAddress},
        // (A byte order mark is left out of a text read from UTF-8.)
        {.typed = QChar(0xFEFF) + QString("http://repo.example/r/"), .fault = NotAnAddress},
        {.typed = "\u180Ehttp://repo.example/r/", .fault = NotAnAddress},
        {.typed = "\u00ADhttp://repo.example/r/", .fault = NotAnAddress},
        {.typed = " http://repo.example/r/", .fault = NotAnAddress},
        {.typed = "http://repo.example/r/\u3000", .fault = NotAnAddress},
        {.typed = "http://repo.example/r/\n", .fault = NotAnAddress},
        {.typed = "http://exa mple.com/r/", .fault = NotAnAddress},
        {.typed = "http://rep\u00ADo.example/r/", .fault = NotAnAddress},
        {.typed = "http://repo.example/a b/", .fault = NotAnAddress},
        {.typed = "/srv/va\u200Bro/", .fault = NotAnAddress},
        {.typed = "/srv/va\tro/", .fault = NotAnAddress},
        // A dot segment, which the request resolves away ("/r/../x/" asks
        // for "/x/"), written or encoded.
        {.typed = "http://repo.example/r/../x/", .fault = NotAnAddress},
        {.typed = "http://repo.example/r/./", .fault = NotAnAddress},
        {.typed = "http://repo.example/..", .fault = NotAnAddress},
        {.typed = "http://repo.example/r/%2e%2E/x/", .fault = NotAnAddress},
        {.typed = "http://repo.example/r/.%2e/x/?q", .fault = NotAnAddress},
        {.typed = "repo.example/../r/", .fault = NotAnAddress},
        // Characters that a URL holds only encoded.
        {.typed = "http://repo.example/\u00E4/", .fault = NotAnAddress},
        {.typed = "http://repo.example/a\\b/", .fault = NotAnAddress},
        {.typed = "http://repo.example/a\"b/", .fault = NotAnAddress},
        {.typed = "http://repo.example/<b>/", .fault = NotAnAddress},
        {.typed = "http://repo.example/{b}|^`/", .fault = NotAnAddress},
        {.typed = "http://repo.example/%zz/", .fault = NotAnAddress},
        {.typed = "http://repo.example/%4", .fault = NotAnAddress},
        // No host, or one that is none; a port that is no number.
        {.typed = "", .fault = NotAnAddress},
        {.typed = "http://", .fault = NotAnAddress},
        {.typed = "http:///r/", .fault = NotAnAddress},
        {.typed = "http://[::1/r/", .fault = NotAnAddress},
        {.typed = "http://h:8O80/", .fault = NotAnAddress},
        {.typed = "http://h:/r/", .fault = NotAnAddress},
        {.typed = "http://h:99999/", .fault = NotAnAddress},
        {.typed = "HTTP://repo.example:8O80/", .fault = NotAnAddress},
        {.typed = "http://a,b/", .fault = NotAnAddress},
        {.typed = "http://h\uFF0Fr/", .fault = NotAnAddress},
        // A host taken from "//".
        {.typed = "//h/repo/", .fault = NotAnAddress},
        {.typed = "http://h//x/r/", .fault = NotAnAddress},
        {.typed = "file://h/repo/", .fault = FileOnAHost},
        {.typed = "file://localhost/srv/", .fault = FileOnAHost},
        {.typed = "file://alice:secret@h/srv/", .fault = LoginInAddress},
        {.typed = "file://***@h/srv/", .fault = LoginInAddress},
        {.typed = "ftp://h/r/", .fault = OtherScheme},
        {.typed = "javascript:alert(1)", .fault = NotAnAddress},
        // Logins that stay in the address, or that no "@" sets apart.
        {.typed = "//alice\uA789secret@h/", .fault = LoginInAddress},
        {.typed = "//alice\u2236secret@h/", .fault = LoginInAddress},
        {.typed = "//alice:secret\u24D0h/", .fault = LoginInAddress},
        {.typed = "alice:secret@repo.example/r/", .fault = LoginInAddress},
        {.typed = "alice@repo.example/r/", .fault = LoginInAddress},
        {.typed = "http://alice:secret@h:8O80/", .fault = LoginInAddress},
        {.typed = "https://alice:secret%40repo.example/", .fault = LoginInAddress},
        {.typed = "https://alice:secret\uFF20repo.example/", .fault = LoginInAddress},
        {.typed = "http://alice:secret%2540h/", .fault = LoginInAddress},
        {.typed = "https://alice:#secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice#secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice:1?secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice@repo.example:8O80/", .fault = LoginInAddress},
        {.typed = "http://dave:secret@exa mple/v/", .fault = LoginInAddress},
        {.typed = "https://alice:secret\uFE6Brepo.example/v/", .fault = LoginInAddress},
        {.typed = "alice:secret\uFE6Brepo.example/v/", .fault = LoginInAddress},
        {.typed = "https://al:se@cret@h/", .fault = LoginInAddress},
        {.typed = "https://alice:se\u00A0cret@h/", .fault = LoginInAddress},
        {.typed = "http://h/a/,http://alice:pw@h/b/", .fault = LoginInAddress},
        {.typed = "http://h/a/?next=https://alice:pw@h/b/", .fault = LoginInAddress},
        {.typed = "http://h/a/,http%3A%2F%2Falice%3Apw%40h/b/", .fault = LoginInAddress},
        {.typed = "https://***@repo.example/v/", .fault = LoginInAddress},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        const std::expected<QUrl, UrlFault> fault = std::unexpected(each.fault);
        EXPECT_EQ(readPlainUrl(each.typed), fault);
    }
}

// The URL's text reads as the same URL, whatever text it was read from:
// generated from plain URLs, each with a character written at each place.
TEST(PlainUrl, TheTextOfAUrlReadsAsTheSameUrl)
{
    const QStringList bases{"https://alice:pa%20ss@repo.example:8443/v/a%2Fb/?q=a:b@c#f",
                            "http://[::1]:8080/@team/", "repo.example/r/", "/srv/my pkgs/", "file:///srv/v/",
                            "http://m\u00FCnchen.example/r/"};
    const QStringList written{"%", "%41", "%2540", "@", ":", "/", "//", "?", "#", "[", "]", " ", "\u00E4", "\\",
                              "~", "'", "*", "+", "=", ",", ";", "!", "$", "&", "(", ")", "%C3%A4", "\u200B", "\t",
                              "1", "A", ".", "-", "_"};
    int accepted = 0;
    for (const QString& base : bases) {
        for (qsizetype at = 0; at <= base.size(); ++at) {
            for (const QString& text : written) {
                const QString typed = QString(base).insert(at, text);
                const std::expected<QUrl, UrlFault> read = readPlainUrl(typed);
                if (!read)
                    continue;
                ++accepted;
                const QString value = read->toString(QUrl::FullyEncoded);
                SCOPED_TRACE(typed.toStdString() + " read as " + value.toStdString());
                EXPECT_EQ(readPlainUrl(value), read);
                EXPECT_FALSE(value.contains(' ') || value.contains('\\'));
                EXPECT_TRUE(std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; }));
            }
        }
    }
    EXPECT_GT(accepted, 1000);
}

// A reference leads from the URL it was given for; one that names a scheme
// is read as any text is.
TEST(PlainUrl, AReferenceIsReadWhereItLeads)
{
    const QUrl base("http://h.example:8080/a/list.json");
    const struct {
        QString typed;
        std::expected<QUrl, UrlFault> read;
    } cases[] = {
        {.typed = "/other/list.json", .read = QUrl("http://h.example:8080/other/list.json")},
        {.typed = "b/list.json?x=1", .read = QUrl("http://h.example:8080/a/b/list.json?x=1")},
        {.typed = "//cdn.example/list.json", .read = QUrl("http://cdn.example/list.json")},
        {.typed = "https://cdn.example/list.json", .read = QUrl("https://cdn.example/list.json")},
        {.typed = "/a b/list.json", .read = std::unexpected(UrlFault::NotAnAddress)},
        {.typed = "//alice:pw@h:8O80/", .read = std::unexpected(UrlFault::LoginInAddress)},
        {.typed = "http://alice:pw@h:8O80/", .read = std::unexpected(UrlFault::LoginInAddress)},
        {.typed = "//h//alice:pw@x/", .read = std::unexpected(UrlFault::LoginInAddress)},
    };
    for (const auto& each : cases)
        EXPECT_EQ(readPlainUrlReference(base, each.typed), each.read) << each.typed.toStdString();
}

} // namespace
} // namespace zentor::util

#include "util/plain_url.h"
#include "util/url_credentials.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {

void PrintTo(const UrlFault& fault, std::ostream* out)
{
    *out << "UrlFault " << int(fault) << " " << fault.detail().toStdString();
}

void PrintTo(const std::expected<QUrl, UrlFault>& read, std::ostream* out)
{
    if (read)
        *out << read->toString(QUrl::FullyEncoded).toStdString();
    else
        PrintTo(read.error(), out);
}

namespace {

// A text is the URL that readers of typed URLs take it for, in the one
// text that the URL writes: the blanks around it trimmed, a scheme and host
// in lower case, a host in Unicode in its ASCII form as current IDNA gives
// it, each character of a path, query, fragment or login that a URL holds
// only encoded percent-encoded, a text that begins with a host name a URL of
// http, a local file's path a file URL. What earlier versions stored (QUrl's
// pretty form) reads so too.
TEST(PlainUrl, ATextIsTheUrlThatReadersOfTypedUrlsTakeItFor)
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
        // A parameter's value right after the host is no login.
        {.typed = "https://repo.example?email=me@corp.example", .value = "https://repo.example?email=me@corp.example"},
        {.typed = "https://repo.example:8443#to=me%40corp.example", .value = "https://repo.example:8443#to=me%40corp.example"},
        {.typed = "https://git.example/projects/group%2Fvaro/", .value = "https://git.example/projects/group%2Fvaro/"},
        {.typed = "http://h/a/,h/b/", .value = "http://h/a/,h/b/"},
        {.typed = "http://h/a.../.bc/..c/?q=../#..", .value = "http://h/a.../.bc/..c/?q=../#.."},
        // The request carries a first segment of a dot and one character,
        // and a last one, as written.
        {.typed = "http://h/.a/r/.b", .value = "http://h/.a/r/.b"},
        {.typed = "http://127.0.0.1", .value = "http://127.0.0.1"},
        // An empty port is none, and the URL is written without it.
        {.typed = "http://repo.example:/r/", .value = "http://repo.example/r/"},
        {.typed = "HTTPS://alice:pw@Repo.Example:?q#f", .value = "https://alice:pw@repo.example?q#f"},
        {.typed = "http://[::1]:/r/", .value = "http://[::1]/r/"},
        {.typed = "https://alice:secret@repo.example/v/", .value = "https://alice:secret@repo.example/v/"},
        // Blanks around the text.
        {.typed = " \thttps://repo.example/varo/\r\n", .value = "https://repo.example/varo/"},
        {.typed = "/srv/repo ", .value = "file:///srv/repo"},
        // What a URL holds only encoded, in a path, query, fragment or login.
        {.typed = "https://corp.example/sites/IT/Shared Documents/varo/",
         .value = "https://corp.example/sites/IT/Shared%20Documents/varo/"},
        {.typed = "https://repo.example/d\u00E9p\u00F4t/", .value = "https://repo.example/d%C3%A9p%C3%B4t/"},
        {.typed = "http://h/a\"<>{}|^`b/?q=\"<>{}|^` \u20AC#\"<>{}|^`",
         .value = "http://h/a%22%3C%3E%7B%7D%7C%5E%60b/?q=%22%3C%3E%7B%7D%7C%5E%60%20%E2%82%AC#%22%3C%3E%7B%7D%7C%5E%60"},
        {.typed = "http://h/100%/%zz/%4", .value = "http://h/100%25/%25zz/%254"},
        {.typed = "http://al ice:p\"<>{}|^`\u00E4%zz@h/", .value = "http://al%20ice:p%22%3C%3E%7B%7D%7C%5E%60%C3%A4%25zz@h/"},
        {.typed = "http://h/\U0001F600/", .value = "http://h/%F0%9F%98%80/"},
        // Hosts in Unicode, as current IDNA reads them; one in ASCII as it
        // stands.
        {.typed = "http://m\u00FCnchen.example/r/", .value = "http://xn--mnchen-3ya.example/r/"},
        {.typed = "http://fa\u00DF.example/", .value = "http://xn--fa-hia.example/"},
        {.typed = "http://\u03C2.example/", .value = "http://xn--3xa.example/"},
        {.typed = "http://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25.com/", .value = "http://example.com/"},
        {.typed = "http://xn--fa-hia.example/", .value = "http://xn--fa-hia.example/"},
        // The capital sharp s is "ß" in lower case, as current UTS 46 maps it.
        {.typed = "http://FA\u1E9E.de/", .value = "http://xn--fa-hia.de/"},
        // A character that IDNA takes only beside certain others, beside them.
        {.typed = "http://col\u00B7legi.example/", .value = "http://xn--collegi-xma.example/"},
        {.typed = "http://\uFF2C\u00B7\uFF2C.example/", .value = "http://xn--ll-0ea.example/"},
        {.typed = "http://\u03B1\u0375\u03B2.example/", .value = "http://xn--wva3je.example/"},
        {.typed = "http://\u05D0\u05F3.example/", .value = "http://xn--4db4e.example/"},
        {.typed = "http://\u30A2\u30FBb.example/", .value = "http://xn--b-eeu1m.example/"},
        {.typed = "http://\u0628\u0661\u0662.example/", .value = "http://xn--ngb8id.example/"},
        {.typed = "http://my_host.example/", .value = "http://my_host.example/"},
        // An IP literal as its address, in the one form a URL writes it.
        {.typed = "http://[0:0:0:0:0:0:0:1]:8080/r/", .value = "http://[::1]:8080/r/"},
        {.typed = "https://[2001:DB8:0::1]/r/", .value = "https://[2001:db8::1]/r/"},
        {.typed = "http://alice:pw@[::FFFF:7f00:1]/r/", .value = "http://alice:pw@[::ffff:127.0.0.1]/r/"},
        // A host name begins the text.
        {.typed = "repo.example/r/", .value = "http://repo.example/r/"},
        {.typed = "repo.example:8080/", .value = "http://repo.example:8080/"},
        {.typed = "localhost:8080/r/?q", .value = "http://localhost:8080/r/?q"},
        {.typed = "[::1]:8080/r/", .value = "http://[::1]:8080/r/"},
        {.typed = "m\u00FCnchen.example", .value = "http://xn--mnchen-3ya.example"},
        {.typed = "example.org/repo", .value = "http://example.org/repo"},
        // Local files.
        {.typed = "/srv/varo/", .value = "file:///srv/varo/"},
        {.typed = "/srv/my pkgs/\u00E4 100%.zentor", .value = "file:///srv/my%20pkgs/%C3%A4%20100%25.zentor"},
        {.typed = "file:///srv/varo/", .value = "file:///srv/varo/"},
        {.typed = "FILE:/srv/a%20b/", .value = "file:///srv/a%20b/"},
        {.typed = "file:///srv/100%/", .value = "file:///srv/100%25/"},
        // As earlier versions stored them (QUrl's pretty form).
        {.typed = "file:///home/me/My Repo/", .value = "file:///home/me/My%20Repo/"},
        {.typed = "http://m\u00FCnchen.de/d\u00E9p\u00F4t/", .value = "http://xn--mnchen-3ya.de/d%C3%A9p%C3%B4t/"},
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
        {.typed = "https://al ice:p\u00E4ss w%rd@h/", .login = Login{.user = "al ice", .password = "p\u00E4ss w%rd"}},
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

// Nothing is repaired: a text whose scheme, host, port or login a reader
// would take otherwise than the text shows, or that holds what is not seen,
// is refused for its own fault, and one whose "@" a reader may take for a
// login's is refused for that login. A login that the authority sets apart
// is not blamed for a fault of its host or port.
TEST(PlainUrl, ATextThatNamesAnotherAddressThanItShowsIsRefused)
{
    using enum UrlFault::Kind;
    const struct {
        QString typed;
        UrlFault::Kind fault;
    } cases[] = {
        // A scheme misspelt, or written with what is no part of it.
        {.typed = "http//repo.example/r/", .fault = SchemeNameAsHost},
        {.typed = "http:/repo.example/r/", .fault = SchemeNameAsHost},
        {.typed = "https:repo.example/r/", .fault = SchemeNameAsHost},
        {.typed = "ht\u00ADtp://repo.example/r/", .fault = UnseenCharacter},
        {.typed = "ht\u200Dtp://repo.example/r/", .fault = UnseenCharacter},
        {.typed = "\uFF48\uFF54\uFF54\uFF50://repo.example/r/", .fault = SchemeNameAsHost},
        {.typed = "http\uFF1A//repo.example/r/", .fault = RefusedHost},
        {.typed = "http%3A//repo.example/r/", .fault = PathLikeAHost},
        // A scheme of ours is never a host name.
        {.typed = "http:0/alice:secret@repo.example/r/", .fault = LoginInAddress},
        {.typed = "HTTPS:443/r/", .fault = SchemeNameAsHost},
        {.typed = "file:0/srv/", .fault = NotAnAddress},
        // What is not seen, wherever it stands (a byte order mark is left out
        // of a text read from UTF-8).
        {.typed = "\u200Bhttp://repo.example/r/", .fault = UnseenCharacter},
        {.typed = QChar(0xFEFF) + QString("http://repo.example/r/"), .fault = UnseenCharacter},
        {.typed = "\u180Ehttp://repo.example/r/", .fault = UnseenCharacter},
        {.typed = "\u00ADhttp://repo.example/r/", .fault = UnseenCharacter},
        {.typed = "http://repo.example/a\u00A0b/", .fault = UnseenCharacter},
        {.typed = "http://repo.example/a\tb/", .fault = UnseenCharacter},
        {.typed = "http://repo.example/r/?q=\u200B", .fault = UnseenCharacter},
        {.typed = "http://repo.example/r/#\u202E", .fault = UnseenCharacter},
        {.typed = QString("http://repo.example/r/") + QChar(0xD800), .fault = UnseenCharacter},
        {.typed = "/srv/va\u200Bro/", .fault = UnseenCharacter},
        {.typed = "/srv/va\tro/", .fault = UnseenCharacter},
        // A "\", which browsers read as "/"; a second "#".
        {.typed = "http://repo.example/a\\b/", .fault = Backslash},
        {.typed = "http://repo.example\\evil.example/r/", .fault = Backslash},
        {.typed = "http://h/a#b#c", .fault = SecondHash},
        // A host that current IDNA refuses, or that it would read without a
        // character that the text shows.
        {.typed = "http://repo.example\u2215pkgs.evil.example/r/", .fault = RefusedHost},
        {.typed = "http://repo.example\u2044pkgs.evil.example/r/", .fault = RefusedHost},
        {.typed = "http://repo.example\u29F8pkgs.evil.example/r/", .fault = RefusedHost},
        {.typed = "http://repo.example\u2236evil.example/r/", .fault = RefusedHost},
        {.typed = "http://repo.example\u0589evil.example/r/", .fault = RefusedHost},
        {.typed = "http://local\u1806host/", .fault = RefusedHost},
        {.typed = "http://\u2603.example/", .fault = RefusedHost},
        {.typed = "http://h\uFF0Fr/", .fault = RefusedHost},
        {.typed = "http://b\u00FCcher\u3000x.example/", .fault = UnseenCharacter},
        {.typed = "http://b\u00FCcher_x.example/", .fault = RefusedHost},
        {.typed = "http://rep\u00ADo.example/r/", .fault = UnseenCharacter},
        {.typed = "http://exa mple.com/r/", .fault = RefusedHost},
        // A dot segment, which the request resolves away ("/r/../x/" asks
        // for "/x/"), written or encoded.
        {.typed = "http://repo.example/r/../x/", .fault = DotSegment},
        {.typed = "http://repo.example/r/./", .fault = DotSegment},
        {.typed = "http://repo.example/..", .fault = DotSegment},
        {.typed = "http://repo.example/r/%2e%2E/x/", .fault = DotSegment},
        {.typed = "http://repo.example/r/.%2e/x/?q", .fault = DotSegment},
        {.typed = "repo.example/../r/", .fault = DotSegment},
        // A segment of a dot and one character, which the request carries as
        // an empty one ("/r/.a/x" asks for "/r//x"), written or encoded.
        {.typed = "http://repo.example/r/.a/", .fault = SegmentRequestedOtherwise},
        {.typed = "http://repo.example/r/.1/x", .fault = SegmentRequestedOtherwise},
        {.typed = "http://repo.example/r/%2eb/", .fault = SegmentRequestedOtherwise},
        {.typed = "http://repo.example/r/.\u00E9/", .fault = SegmentRequestedOtherwise},
        // A path that some readers take for a host.
        {.typed = "http://h//x/r/", .fault = PathLikeAHost},
        {.typed = "//h/repo/", .fault = PathLikeAHost},
        {.typed = "file:////srv/repo/", .fault = PathLikeAHost},
        // No host, or one that is none; a port that is no number.
        {.typed = "", .fault = NotAnAddress},
        {.typed = " \t", .fault = NotAnAddress},
        {.typed = "http://", .fault = NotAnAddress},
        {.typed = "http:///r/", .fault = NotAnAddress},
        {.typed = "http://[::1/r/", .fault = NotAnAddress},
        {.typed = "http://h:8O80/", .fault = NotAPort},
        {.typed = "http://h::/r/", .fault = NotAPort},
        // An IPv4 address that is written short names what the resolver
        // makes of it, not what the text shows.
        {.typed = "http://127.1/", .fault = RefusedHost},
        {.typed = "http://h:99999/", .fault = NotAPort},
        {.typed = "HTTP://repo.example:8O80/", .fault = NotAPort},
        {.typed = "http://a,b/", .fault = RefusedHost},
        {.typed = "file://h/repo/", .fault = FileOnAHost},
        {.typed = "file://localhost/srv/", .fault = FileOnAHost},
        {.typed = "file://alice:secret@h/srv/", .fault = LoginInAddress},
        {.typed = "file://***@h/srv/", .fault = LoginInAddress},
        {.typed = "ftp://h/r/", .fault = OtherScheme},
        {.typed = "javascript:alert(1)", .fault = NotAnAddress},
        // A login that logs nobody in, or that no server reads as typed.
        {.typed = "https://:secret@h/", .fault = PasswordWithoutUser},
        {.typed = "https://alice:%E2%80@h/", .fault = LoginNotUtf8},
        {.typed = "https://%FF:pw@h/", .fault = LoginNotUtf8},
        {.typed = "https://alice:se\u00A0cret@h/", .fault = UnseenCharacter},
        // A login set apart by the authority, and a host or port at fault.
        {.typed = "http://alice@ex\u2665ample.com/r/", .fault = RefusedHost},
        {.typed = "http://dave:secret@exa mple/v/", .fault = RefusedHost},
        {.typed = "http://alice:secret@h:8O80/", .fault = NotAPort},
        {.typed = "https://alice@repo.example:8O80/", .fault = NotAPort},
        {.typed = "http://alice:secret@repo.example\\evil/", .fault = Backslash},
        // Logins that stay in the address, or that no "@" sets apart.
        {.typed = "//alice\uA789secret@h/", .fault = LoginInAddress},
        {.typed = "//alice\u2236secret@h/", .fault = LoginInAddress},
        {.typed = "//alice:secret\u24D0h/", .fault = LoginInAddress},
        {.typed = "alice:secret@repo.example/r/", .fault = LoginInAddress},
        {.typed = "alice@repo.example/r/", .fault = LoginInAddress},
        {.typed = "alice@ex\u2665ample.com/r/", .fault = LoginInAddress},
        {.typed = "https://alice:secret%40repo.example/", .fault = LoginInAddress},
        {.typed = "https://alice:secret\uFF20repo.example/", .fault = LoginInAddress},
        {.typed = "https://alice\uFF20repo.example/", .fault = LoginInAddress},
        {.typed = "http://alice:secret%2540h/", .fault = LoginInAddress},
        {.typed = "https://alice:#secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice#secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice#se#cret@h/", .fault = LoginInAddress},
        {.typed = "https://alice#secret@h/?to=me@corp.example", .fault = LoginInAddress},
        {.typed = "https://alice?secret@h/r/#a=b@c", .fault = LoginInAddress},
        {.typed = "https://alice?secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice:1?secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice:/secret@h/", .fault = LoginInAddress},
        {.typed = "https://alice:x/secret@h/", .fault = LoginInAddress},
        {.typed = "http://alice:secret@h:8O80/r/@team/", .fault = LoginInAddress},
        {.typed = "http://alice:secret\\@127.0.0.1/", .fault = LoginInAddress},
        {.typed = "http://127.0.0.1\\@evil/", .fault = LoginInAddress},
        {.typed = "https://alice:secret\uFE6Brepo.example/v/", .fault = LoginInAddress},
        {.typed = "alice:secret\uFE6Brepo.example/v/", .fault = LoginInAddress},
        {.typed = "https://al:se@cret@h/", .fault = LoginInAddress},
        {.typed = "http://h/a/,http://alice:pw@h/b/", .fault = LoginInAddress},
        {.typed = "http://h/a/,http://alice:pw@h/b/#x#y", .fault = LoginInAddress},
        {.typed = "http://h/a/?next=https://alice:pw@h/b/", .fault = LoginInAddress},
        {.typed = "http://h/a/,http%3A%2F%2Falice%3Apw%40h/b/", .fault = LoginInAddress},
        {.typed = "http://h/a/,http\uFF1A//alice:pw\uFF20h/b/", .fault = LoginInAddress},
        {.typed = "/srv/http\uFF1A//alice:secret\uFF20@h/", .fault = LoginInAddress},
        {.typed = "https://***@repo.example/v/", .fault = LoginInAddress},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.typed);
        ASSERT_FALSE(read.has_value()) << read->toString().toStdString();
        EXPECT_EQ(read.error(), each.fault) << read.error().detail().toStdString();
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
                              "1", "A", ".", "-", "_", "\"", "<", "`", "\u00DF", "\uFF0E", "%E2%80", "%2e"};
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
        {.typed = "/a b/l\u00E4st.json", .read = QUrl("http://h.example:8080/a%20b/l%C3%A4st.json")},
        {.typed = "//b\u00FCcher.example/list.json", .read = QUrl("http://xn--bcher-kva.example/list.json")},
        {.typed = "/a\u200Bb/list.json", .read = std::unexpected(UrlFault::UnseenCharacter)},
        {.typed = "//alice:pw@h:8O80/", .read = std::unexpected(UrlFault::NotAPort)},
        {.typed = "http://alice:pw@h:8O80/", .read = std::unexpected(UrlFault::NotAPort)},
        {.typed = "http://h.example:/list.json", .read = QUrl("http://h.example/list.json")},
        {.typed = "/a/list.json#b#c", .read = std::unexpected(UrlFault::SecondHash)},
        {.typed = "//h//alice:pw@x/", .read = std::unexpected(UrlFault::LoginInAddress)},
    };
    for (const auto& each : cases)
        EXPECT_EQ(readPlainUrlReference(base, each.typed), each.read) << each.typed.toStdString();
}

} // namespace
} // namespace zentor::util

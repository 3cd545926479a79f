#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <expected>
#include <optional>
#include <utility>

namespace zentor::util {

// Why a text is taken for no URL: the kind of its fault and, where the kind
// alone does not say it, what of the text is at fault, as a clause (why IDNA
// refuses its host, which character is not seen). A fault is compared, and
// switched on, as its kind.
class UrlFault {
public:
    enum Kind {
        // A user and password that stay in what the text would keep as its
        // address, or a login hidden already ("https://***@host/").
        LoginInAddress,
        // Not a URL as it is typed.
        NotAnAddress,
        // A URL of a scheme other than http, https and file.
        OtherScheme,
        // A file URL that names a host ("file://host/repo/").
        FileOnAHost,
        // A path with a dot segment ("/r/../x/"), which the request resolves
        // away.
        DotSegment,
        // A path that the request would carry otherwise (isRequestedOtherwise):
        // a segment of a dot and one character ("/r/.a/x"); the clause names
        // the segment.
        SegmentRequestedOtherwise,
        // A path that begins with "//", where a reader takes a host to begin.
        PathLikeAHost,
        // A password without a user name, which logs nobody in.
        PasswordWithoutUser,
        // A user name or password whose percent-encoding is no UTF-8 text.
        LoginNotUtf8,
        // A host that IDNA refuses, or one that holds what no host name
        // does; the clause says why.
        RefusedHost,
        // A character that is not seen as itself (a control, format or
        // invisible character, a blank other than the ASCII one); the clause
        // names it.
        UnseenCharacter,
        // A "\", which browsers read as "/".
        Backslash,
        // A second "#" after the one that begins the fragment.
        SecondHash,
        // A scheme's name where a host would stand ("http:0/r/" names no host
        // "http" with the port 0); the clause is how the text begins.
        SchemeNameAsHost,
        // A port that is no number of digits alone up to 65535.
        NotAPort,
        // A location relative to a repository's list whose first segment
        // begins with a scheme name and ":" ("v1:stable/p.zentor"), which
        // readers take for a URL of that scheme.
        SchemeInRelativeLocation,
    };

    UrlFault(Kind kind, QString clause = QString()) : kind(kind), clause(std::move(clause)) {}

    operator Kind() const { return kind; }
    // What the kind alone does not say; empty where it says all.
    const QString& detail() const { return clause; }

private:
    Kind kind;
    QString clause;
};

// The URL that a typed text is, read as readers of typed URLs read it where
// they agree on who and where it names; its fault otherwise. What is read is
// never repaired, so that what is stored, shown and requested is the URL
// that the text shows:
// - the blanks around the text (QString::trimmed) are no part of it;
// - the scheme, written in ASCII in any case, is http, https or file. A text
//   that begins with a host name and, perhaps, a port ("repo.example/r/",
//   "localhost:8080/r/", "[::1]/r/") is a URL of http, but never one that
//   begins with the scheme http, https or file ("http:0/r/" names no host
//   "http"); a local file's absolute path ("/srv/varo/") is a file URL;
// - a path, query and fragment, and a user name and password, are held as
//   a URL holds them (encodedAsTyped): a blank, a character outside ASCII,
//   "\"", "<", ">", "{", "}", "|", "^", "`" and a "%" that begins no encoding
//   percent-encoded. A control, format or invisible character, any blank but
//   the ASCII one, and "\" refuse the text;
// - a host in ASCII is taken as it stands; one written in Unicode as IDNA
//   reads it (idnaAsciiHost), and the URL holds its ASCII form; a label
//   written in that form ("xn--...") is one where it is the form that IDNA
//   gives for the name it stands for (asciiFormFault);
// - an IP literal is read as its address, in the one form a URL writes it
//   ("[0:0:0:0:0:0:0:1]" is "[::1]");
// - http and https have "//" and a host, a port of digits alone (an empty
//   one, "http://host:/", is no port, and the URL is written without its
//   ":"), and a path that does not begin with "//" and holds no dot segment
//   ("." or "..", also encoded), which the request would resolve away, nor
//   any segment that the request would carry otherwise
//   (isRequestedOtherwise: ".a"); a file URL names no host;
// - the authority ends at the first "/", "?" or "#" after "//", its user
//   information at the last "@" in it, and the user name and password are
//   decoded once ("pa%20ss%3Aw%40rd" is "pa ss:w@rd"), as UTF-8; a password
//   needs a user name. A text with no "@" that holds what a reader may take
//   for one (its encoding, U+FF20) holds a login that cannot be told apart
//   from its address, as does a second URL with a login after the first
//   ("http://h/a/,http://alice:pw@h/b/");
// - QUrl's strict reading of the URL's text finds the same scheme, user,
//   password, host, port and path.
// The URL's text (QUrl::FullyEncoded) reads as the same URL. A refused text
// is refused for its own fault; for a login (LoginInAddress) only where its
// "@", or what a reader may take for one, stands elsewhere than after a user
// information that the authority sets apart, or where the fault may move
// where a reader ends the authority ("\" in it), so that a host that IDNA
// refuses after a plain login ("http://alice@ex♥ample.com/") is told as
// the host's fault.
std::expected<QUrl, UrlFault> readPlainUrl(const QString& typed);

// The URL that a reference leads to from the base URL (a redirect's
// location): one that names a scheme is read as above; any other is held as
// a URL holds it (encodedAsTyped), resolved against the base, and the URL it
// makes read as above.
std::expected<QUrl, UrlFault> readPlainUrlReference(const QUrl& base, const QString& typed);

// Whether the text begins with a scheme and its ":", as an absolute URL
// does (RFC 3986: a letter, then letters, digits, "+", "." or "-").
bool namesAScheme(QStringView text);
// Whether the text begins with the scheme http, https or file and its ":",
// in any case: such a text is never taken to begin with a host name
// ("http:0/r/" names no host "http" with the port 0).
bool namesAReadScheme(QStringView text);

// The fault of a text that holds a character not seen as itself: anything
// but a letter, mark, number, punctuation or symbol, or the ASCII blank (a
// control, format or invisible character, Unicode's default-ignorable ones
// among them, or another blank), named in the fault; none where each
// character is seen so. A local file's path is written so, and a package
// file's location relative to its repository.
std::optional<UrlFault> unseenCharacterFault(QStringView text);

// What the fault says of a URL: it "is not a valid address" (with its cause
// where one is known), or "holds a login that cannot be told apart from the
// address".
QString urlFaultText(const UrlFault& fault);
// The cause of a URL's fault that is no login, as a clause ("its scheme is
// none of http, https and file"); empty where the fault has none of its own.
QString urlFaultCause(const UrlFault& fault);

} // namespace zentor::util

#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <expected>

namespace zentor::util {

// Why a text is taken for no URL.
enum class UrlFault {
    // A user and password that stay in what the text would keep as its
    // address, or a login hidden already ("https://***@host/").
    LoginInAddress,
    // Not a URL as it is typed.
    NotAnAddress,
    // A URL of a scheme other than http, https and file.
    OtherScheme,
    // A file URL that names a host ("file://host/repo/").
    FileOnAHost,
};

// The URL that a typed text is, taken only where the text is plain as
// typed; its fault otherwise. Nothing is trimmed, completed or repaired, so
// that what is stored, shown and requested is the URL that was judged:
// - every character is one that a URL holds as it is (RFC 3986: ASCII
//   letters, digits and "-._~:/?#[]@!$&'()*+,;=", "%" with two hex digits);
//   only a host may be written in Unicode, and the URL then holds its ASCII
//   form (IDNA, "münchen.de" is "xn--mnchen-3ya.de"). A blank, a control,
//   format or invisible character, any other character outside ASCII, and
//   "\\", "\"", "<", ">", "{", "}", "|", "^" and "`" refuse the text;
// - the scheme, written in ASCII in any case, is http, https or file. A text
//   that begins with a host name and, perhaps, a port ("repo.example/r/",
//   "localhost:8080/r/", "[::1]/r/") is a URL of http, and a local file's
//   absolute path ("/srv/varo/") a file URL (where a file's name may hold a
//   blank and characters outside ASCII, not a control, format or invisible
//   one);
// - http and https have "//" and a host, a port of digits alone, and a path
//   that does not begin with "//" and holds no dot segment ("." or "..",
//   also encoded), which the request would resolve away; a file URL names
//   no host;
// - the authority ends at the first "/", "?" or "#" after "//", its user
//   information at the last "@" in it, and the user name and password are
//   decoded once ("pa%20ss%3Aw%40rd" is "pa ss:w@rd"). A text with no "@"
//   that holds what a reader may take for one (its encoding, U+FF20) holds
//   a login that cannot be told apart from its address, as does a second
//   URL with a login after the first ("http://h/a/,http://alice:pw@h/b/");
// - QUrl's strict reading of the text finds the same scheme, user, password,
//   host, port and path.
// The URL's text (QUrl::FullyEncoded) reads as the same URL.
std::expected<QUrl, UrlFault> readPlainUrl(const QString& typed);

// The URL that a reference leads to from the base URL (a redirect's
// location): one that names a scheme is read as above; any other, of the
// characters that a URL holds as they are, is resolved against the base and
// the URL it makes read as above.
std::expected<QUrl, UrlFault> readPlainUrlReference(const QUrl& base, const QString& typed);

// Whether the text begins with a scheme and its ":", as an absolute URL
// does (RFC 3986: a letter, then letters, digits, "+", "." or "-").
bool namesAScheme(QStringView text);

// Whether each character of the text is seen as itself: a letter, mark,
// number, punctuation or symbol, or the ASCII blank; no control, format or
// invisible character (Unicode's default-ignorable ones among them), and no
// other blank. A local file's path is written so, and a package file's
// location relative to its repository.
bool holdsOnlyVisibleCharacters(QStringView text);

// What the fault says of a URL: it "is not a valid address" (with its cause
// where one is known), or "holds a login that cannot be told apart from the
// address".
QString urlFaultText(UrlFault fault);
// The cause of a URL's fault that is no login, as a clause ("its scheme is
// none of http, https and file"); empty where the fault has none of its own.
QString urlFaultCause(UrlFault fault);

} // namespace zentor::util

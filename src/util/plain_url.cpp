#include "util/plain_url.h"

#include "types/shown_characters.h"
#include "util/url_text_reading.h"

#include <QByteArray>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>

namespace zentor::util {

namespace {

using Read = std::expected<QUrl, UrlFault>;

std::unexpected<UrlFault> refused(UrlFault fault)
{
    return std::unexpected(fault);
}

// The ASCII characters that a URL holds as they are (RFC 3986: unreserved,
// gen-delims and sub-delims); "%" begins an encoding and is judged apart.
constexpr std::array<bool, 128> urlCharacters = [] {
    std::array<bool, 128> table{};
    const char* const allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=";
    for (const char* each = allowed; *each != '\0'; ++each)
        table[size_t(*each)] = true;
    return table;
}();

bool isHexDigit(QChar c)
{
    const char16_t unit = c.unicode();
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Whether every character of the text is one that a URL holds as it is, or
// "%" and two hex digits.
bool holdsOnlyUrlCharacters(QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text.at(at).unicode();
        if (unit == u'%') {
            if (at + 2 >= text.size() || !isHexDigit(text.at(at + 1)) || !isHexDigit(text.at(at + 2)))
                return false;
            at += 2;
            continue;
        }
        if (unit >= 0x80 || !urlCharacters[unit])
            return false;
    }
    return true;
}

// Whether each character of the text shows as it is written
// (types::isShownAsWritten), or is the ASCII blank where the caller takes it.
bool holdsOnlyVisible(QStringView text, bool blankTaken)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t code = text.at(at).unicode();
        // ASCII, as most of a text is, is seen as itself from "!" to "~".
        if (code < 0x80) {
            if ((code < U'!' || code > U'~') && !(blankTaken && code == U' '))
                return false;
            continue;
        }
        if (QChar::isHighSurrogate(code) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            ++at;
        }
        if (!(blankTaken && code == U' ') && !types::isShownAsWritten(code))
            return false;
    }
    return true;
}

// The end of a scheme and its ":" at the start of the text; none where the
// text begins otherwise.
std::optional<qsizetype> schemeEnd(QStringView text)
{
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.isEmpty() || !isLetter(text.front()))
        return std::nullopt;
    for (qsizetype at = 1; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == u':')
            return at;
        if (!isLetter(c) && !isDigit(c) && c != u'+' && c != u'.' && c != u'-')
            return std::nullopt;
    }
    return std::nullopt;
}

// "host:8080" followed by the end, "/", "?" or "#": a host name and a port,
// which a scheme cannot be followed by.
bool isPortAfter(QStringView text, qsizetype colon)
{
    qsizetype at = colon + 1;
    while (at < text.size() && isDigit(text.at(at)))
        ++at;
    return at > colon + 1 && (at == text.size() || QStringView(u"/?#").contains(text.at(at)));
}

// Where the first of the characters stands in the text; its size where none
// does.
qsizetype firstOf(QStringView text, QStringView characters)
{
    const auto found = std::find_if(text.cbegin(), text.cend(), [&](QChar c) {
        return std::find(characters.cbegin(), characters.cend(), c) != characters.cend();
    });
    return found - text.cbegin();
}

// Percent-encoded text decoded once; text without an encoding as it is, as
// most are (an update reads each package location of its lists).
QString decoded(QStringView encoded)
{
    return encoded.contains(u'%') ? QUrl::fromPercentEncoding(encoded.toLatin1()) : encoded.toString();
}

// The path of a URL's rest (its path, query and fragment), decoded.
QString decodedPath(QStringView rest)
{
    return decoded(rest.left(firstOf(rest, u"?#")));
}

// Whether the text, as a reader of URLs may take it (encodings decoded),
// holds what the test looks for.
template <typename Test>
bool readingHolds(QStringView text, Test test)
{
    return text.contains(u'%') ? test(QStringView(UrlTextReading(text.toString()).text())) : test(text);
}

bool holdsAnAt(QStringView text)
{
    return readingHolds(text, [](QStringView read) { return read.contains(u'@'); });
}

// A second URL after the authority whose login a reader may take for one
// ("http://h/a/,http://alice:pw@h/b/", also encoded).
bool holdsAnotherUrlsLogin(QStringView rest)
{
    return readingHolds(rest, [](QStringView read) {
        const qsizetype slashes = read.indexOf(QLatin1String("://"));
        return slashes >= 0 && read.indexOf(u'@', slashes) >= 0;
    });
}

// What follows the authority: the characters of a URL, "#" only where the
// fragment begins, a path that does not begin with "//" (where a reader
// takes a host to begin), and no login that a reader may take for one:
// another URL's, or one behind a "?" or "#" right after the host
// ("https://alice#pw@host/", whose host is "alice").
std::optional<UrlFault> restFault(QStringView rest)
{
    const qsizetype fragment = rest.indexOf(u'#');
    if (!holdsOnlyUrlCharacters(rest) || (fragment >= 0 && rest.indexOf(u'#', fragment + 1) >= 0)
        || rest.startsWith(QLatin1String("//")))
        return UrlFault::NotAnAddress;
    if (holdsAnotherUrlsLogin(rest) || (!rest.startsWith(u'/') && holdsAnAt(rest)))
        return UrlFault::LoginInAddress;
    return std::nullopt;
}

// Whether the path holds a dot segment ("." or "..", "%2e" for a dot too),
// which the request resolves away: "http://h/r/../x/" asks for "/x/", and
// neither the text nor its URL, which keep it, would be what is requested.
bool holdsDotSegment(QStringView rest)
{
    const QStringView path = rest.left(firstOf(rest, u"?#"));
    for (const QStringView segment : path.split(u'/')) {
        QStringView remaining = segment;
        qsizetype dots = 0;
        while (!remaining.isEmpty() && dots < 3) {
            if (remaining.startsWith(u'.'))
                remaining = remaining.mid(1);
            else if (remaining.startsWith(QLatin1String("%2e"), Qt::CaseInsensitive))
                remaining = remaining.mid(3);
            else
                break;
            ++dots;
        }
        if (remaining.isEmpty() && (dots == 1 || dots == 2))
            return true;
    }
    return false;
}

struct Host {
    // As the URL holds it: ASCII, a name in Unicode in its IDNA form.
    QString text;
    bool isLiteral = false; // an IP literal, "[::1]"
};

std::optional<Host> hostOf(QStringView typed)
{
    if (typed.isEmpty())
        return std::nullopt;
    const bool ascii = std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        if (!holdsOnlyUrlCharacters(typed))
            return std::nullopt;
        return Host{.text = typed.toString(), .isLiteral = typed.startsWith(u'[')};
    }
    // A name in Unicode: seen as written, with no character that IDNA drops,
    // and its ASCII form that IDNA gives.
    if (!holdsOnlyVisible(typed, false))
        return std::nullopt;
    const QByteArray ace = QUrl::toAce(typed.toString());
    if (ace.isEmpty())
        return std::nullopt;
    return Host{.text = QString::fromLatin1(ace)};
}

// A user name or password as typed: the characters of a URL but those that
// end a user information or a host ("@", "[", "]").
bool isUserInformation(QStringView typed)
{
    return holdsOnlyUrlCharacters(typed) && !typed.contains(u'@') && !typed.contains(u'[') && !typed.contains(u']');
}

// Whether QUrl's strict reading of the text finds the parts that the split
// found; the URL it reads.
Read readStrictlyAs(const QString& text, const QString& scheme, const QString& user, const QString& password,
                    const Host& host, int port, const QString& path)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme || url.userName(QUrl::FullyDecoded) != user
        || url.password(QUrl::FullyDecoded) != password || url.port() != port || url.path(QUrl::FullyDecoded) != path)
        return refused(UrlFault::NotAnAddress);
    // An IP literal is read without its brackets.
    const QString expectedHost = host.isLiteral ? host.text.mid(1, host.text.size() - 2) : host.text;
    if (url.host(QUrl::EncodeUnicode).compare(expectedHost, Qt::CaseInsensitive) != 0)
        return refused(UrlFault::NotAnAddress);
    return url;
}

// A URL with a server, from what follows the "//" after its scheme; or, for
// a text that begins with a host name, from the text (hostStart).
Read readServerUrl(const QString& scheme, QStringView afterSlashes, bool hostStart)
{
    const qsizetype authorityEnd = firstOf(afterSlashes, u"/?#");
    const QStringView authority = afterSlashes.left(authorityEnd);
    const QStringView rest = afterSlashes.mid(authorityEnd);
    const qsizetype at = authority.lastIndexOf(u'@');
    // A host name begins the text, no user.
    if (hostStart && at >= 0)
        return refused(UrlFault::NotAnAddress);

    QString user;
    QString password;
    if (at >= 0) {
        const QStringView userInformation = authority.left(at);
        if (!isUserInformation(userInformation))
            return refused(UrlFault::NotAnAddress);
        const qsizetype colon = userInformation.indexOf(u':');
        user = decoded(userInformation.left(colon < 0 ? userInformation.size() : colon));
        if (colon >= 0)
            password = decoded(userInformation.mid(colon + 1));
        // What a change of the stored URLs made of a login: it stands for
        // none.
        if (user == QLatin1String("***"))
            return refused(UrlFault::LoginInAddress);
    }

    const QStringView hostAndPort = authority.mid(at + 1);
    qsizetype hostEnd = hostAndPort.size();
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        if (close < 0)
            return refused(UrlFault::NotAnAddress);
        hostEnd = close + 1;
    } else if (const qsizetype colon = hostAndPort.indexOf(u':'); colon >= 0) {
        hostEnd = colon;
    }
    int port = -1;
    if (hostEnd < hostAndPort.size()) {
        const QStringView portText = hostAndPort.mid(hostEnd);
        if (!portText.startsWith(u':') || portText.size() == 1
            || !std::all_of(portText.cbegin() + 1, portText.cend(), isDigit))
            return refused(UrlFault::NotAnAddress);
        bool number = false;
        port = portText.mid(1).toInt(&number);
        if (!number || port > 65535)
            return refused(UrlFault::NotAnAddress);
    }
    const std::optional<Host> host = hostOf(hostAndPort.left(hostEnd));
    if (!host)
        return refused(UrlFault::NotAnAddress);
    if (const std::optional<UrlFault> fault = restFault(rest))
        return refused(*fault);
    if (holdsDotSegment(rest))
        return refused(UrlFault::NotAnAddress);

    QString text;
    text.reserve(scheme.size() + afterSlashes.size() + host->text.size() + 3);
    text += scheme;
    text += QLatin1String("://");
    if (at >= 0) {
        text += authority.left(at);
        text += QLatin1Char('@');
    }
    text += host->text;
    if (port >= 0) {
        text += QLatin1Char(':');
        text += QString::number(port);
    }
    text += rest;
    return readStrictlyAs(text, scheme, user, password, *host, port, decodedPath(rest));
}

// A file URL, from what follows its "file:": a local file's absolute path,
// with an empty authority ("file:///srv/") or none ("file:/srv/").
Read readFileUrl(QStringView afterScheme)
{
    QStringView rest = afterScheme;
    if (rest.startsWith(QLatin1String("//"))) {
        rest = rest.mid(2);
        const QStringView authority = rest.left(firstOf(rest, u"/?#"));
        // A login names no file, and none comes off a file URL.
        if (holdsAnAt(authority))
            return refused(UrlFault::LoginInAddress);
        if (!authority.isEmpty())
            return refused(UrlFault::FileOnAHost);
    }
    if (!rest.startsWith(u'/'))
        return refused(UrlFault::NotAnAddress);
    if (const std::optional<UrlFault> fault = restFault(rest))
        return refused(*fault);
    return readStrictlyAs(QLatin1String("file://") + rest.toString(), QStringLiteral("file"), {}, {}, Host{}, -1,
                          decodedPath(rest));
}

// A local file's absolute path: its characters are a file's, taken as they
// are ("%" is a "%"), blanks within it too, but none that is not seen.
Read readLocalPath(const QString& typed)
{
    if (typed.startsWith(QLatin1String("//")) || !holdsOnlyVisibleCharacters(typed))
        return refused(UrlFault::NotAnAddress);
    if (holdsAnotherUrlsLogin(typed))
        return refused(UrlFault::LoginInAddress);
    QUrl url = QUrl::fromLocalFile(typed);
    if (!url.isValid() || url.toLocalFile() != typed)
        return refused(UrlFault::NotAnAddress);
    return url;
}

Read readAsTyped(const QString& typed)
{
    if (typed.startsWith(u'/'))
        return readLocalPath(typed);
    const std::optional<qsizetype> colon = schemeEnd(typed);
    if (!colon || isPortAfter(typed, *colon)) {
        // A host name begins the text: what set-config has always completed
        // as a URL of http, the host as typed.
        return readServerUrl(QStringLiteral("http"), typed, true);
    }
    const QString scheme = typed.left(*colon).toLower();
    const QStringView afterScheme = QStringView(typed).mid(*colon + 1);
    const bool slashes = afterScheme.startsWith(QLatin1String("//"));
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!slashes)
            return refused(UrlFault::NotAnAddress);
        return readServerUrl(scheme, afterScheme.mid(2), false);
    }
    if (scheme == QLatin1String("file"))
        return readFileUrl(afterScheme);
    return refused(slashes ? UrlFault::OtherScheme : UrlFault::NotAnAddress);
}

// The fault of a text that is no URL as typed: one that holds what a
// reader may take for the "@" of a login ("alice:pw@host/",
// "http://alice:pw@host:8O80/") is refused for that login, which the
// refusal hides.
UrlFault faultOf(const QString& typed, UrlFault fault)
{
    if (fault == UrlFault::NotAnAddress && UrlTextReading(typed).text().contains(QLatin1Char('@')))
        return UrlFault::LoginInAddress;
    return fault;
}

} // namespace

std::expected<QUrl, UrlFault> readPlainUrl(const QString& typed)
{
    const Read read = readAsTyped(typed);
    if (!read)
        return refused(faultOf(typed, read.error()));
    return read;
}

std::expected<QUrl, UrlFault> readPlainUrlReference(const QUrl& base, const QString& typed)
{
    if (const std::optional<qsizetype> colon = schemeEnd(typed); colon && !isPortAfter(typed, *colon))
        return readPlainUrl(typed);
    if (!holdsOnlyUrlCharacters(typed))
        return refused(faultOf(typed, UrlFault::NotAnAddress));
    const QUrl reference(typed, QUrl::StrictMode);
    if (!reference.isValid())
        return refused(faultOf(typed, UrlFault::NotAnAddress));
    return readPlainUrl(base.resolved(reference).toString(QUrl::FullyEncoded));
}

bool namesAScheme(QStringView text)
{
    return schemeEnd(text).has_value();
}

bool holdsOnlyVisibleCharacters(QStringView text)
{
    return holdsOnlyVisible(text, true);
}

QString urlFaultCause(UrlFault fault)
{
    switch (fault) {
    case UrlFault::LoginInAddress:
    case UrlFault::NotAnAddress:
        break;
    case UrlFault::OtherScheme:
        return QStringLiteral("its scheme is none of http, https and file");
    case UrlFault::FileOnAHost:
        return QStringLiteral("a file URL names a file of this machine, with no host (\"file:///srv/varo/\")");
    }
    return QString();
}

QString urlFaultText(UrlFault fault)
{
    if (fault == UrlFault::LoginInAddress)
        return QStringLiteral("holds a login that cannot be told apart from the address");
    const QString cause = urlFaultCause(fault);
    return QStringLiteral("is not a valid address") + (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause);
}

} // namespace zentor::util

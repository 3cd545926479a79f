#include "util/plain_url.h"

#include "types/shown_characters.h"
#include "util/idna_host.h"
#include "util/requested_path.h"
#include "util/url_characters.h"
#include "util/url_text_reading.h"

#include <QByteArray>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace zentor::util {

namespace {

using Read = std::expected<QUrl, UrlFault>;

std::unexpected<UrlFault> refused(UrlFault fault)
{
    return std::unexpected(std::move(fault));
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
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

// A user name or password decoded once; none where its encoding is no UTF-8
// text, which a server would read as other characters than were meant.
std::optional<QString> decodedLogin(QStringView encoded)
{
    if (!encoded.contains(u'%'))
        return encoded.toString();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toLatin1());
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// The path of a URL's rest (its path, query and fragment), decoded.
QString decodedPath(QStringView rest)
{
    return decoded(rest.left(firstOf(rest, u"?#")));
}

// Whether the text, as a reader of URLs may take it (encodings decoded, in
// compatibility form: "\uFF1A//" is "://"), holds what the test looks for.
// ASCII without an encoding, as most texts are, reads as it is.
template <typename Test>
bool readingHolds(QStringView text, Test test)
{
    if (!text.contains(u'%') && isAscii(text))
        return test(text);
    return test(QStringView(UrlTextReading(text.toString()).text()));
}

bool holdsAnAt(QStringView text)
{
    return readingHolds(text, [](QStringView read) { return read.contains(u'@'); });
}

// Whether a query or fragment right after the host holds an "@" that a
// reader may take for the end of a login ("https://alice#pw@host/"); not
// one behind a "=", a parameter's value ("?email=me@corp.example").
bool holdsALoginBehindTheHost(QStringView rest)
{
    return readingHolds(rest, [](QStringView read) { return read.contains(u'@') && !eachAtIsAParameterValue(read); });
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

// Why a part of a URL as typed is not held as a URL holds it
// (encodedAsTyped): a character that is not seen as itself, or a "\".
UrlFault characterFault(QStringView typed)
{
    if (std::optional<UrlFault> unseen = unseenCharacterFault(typed))
        return *unseen;
    return typed.contains(u'\\') ? UrlFault::Backslash : UrlFault::NotAnAddress;
}

// Whether a text as a URL holds it has a second "#" after the one that
// begins its fragment.
bool holdsASecondHash(QStringView held)
{
    const qsizetype fragment = held.indexOf(u'#');
    return fragment >= 0 && held.indexOf(u'#', fragment + 1) >= 0;
}

// What follows the authority as the URL holds it (encodedAsTyped): "#" only
// where the fragment begins, a path that does not begin with "//" (where a
// reader takes a host to begin), and no login that a reader may take for
// one: another URL's, or one behind a "?" or "#" right after the host
// ("https://alice#pw@host/", whose host is "alice"); such a login is its
// fault before any other.
std::expected<QString, UrlFault> restAsHeld(QStringView typed)
{
    if (holdsAnotherUrlsLogin(typed) || (!typed.startsWith(u'/') && holdsALoginBehindTheHost(typed)))
        return refused(UrlFault::LoginInAddress);
    const std::optional<QString> rest = encodedAsTyped(typed);
    if (!rest)
        return refused(characterFault(typed));
    if (holdsASecondHash(*rest))
        return refused(UrlFault::SecondHash);
    if (rest->startsWith(QLatin1String("//")))
        return refused(holdsAnAt(*rest) ? UrlFault::LoginInAddress : UrlFault::PathLikeAHost);
    return *rest;
}

struct Host {
    // As the URL holds it: ASCII, a name in Unicode in its IDNA form.
    QString text;
    bool isLiteral = false; // an IP literal, "[::1]"
};

// Why QUrl does not read a host name written in ASCII of URL characters as
// the name that it shows, as a clause; none where it does, or where the
// clause cannot say why.
std::optional<QString> asciiNameFault(QStringView typed)
{
    QUrl url;
    url.setHost(typed.toString(), QUrl::StrictMode);
    const QString read = url.host(QUrl::FullyEncoded);
    if (read.compare(typed, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    // "127.1", "2130706433", "0x7f.0.0.1": what the resolver makes of it,
    // not what the text shows.
    if (!read.isEmpty())
        return QStringLiteral("its host \"%1\" is the IPv4 address %2 written short (write it \"%2\")")
            .arg(typed, read);
    const auto isNameCharacter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isDigit(c) || c == u'-' || c == u'.' || c == u'_';
    };
    if (const auto found = std::find_if_not(typed.cbegin(), typed.cend(), isNameCharacter); found != typed.cend())
        return QStringLiteral("its host holds \"%1\", which no host name holds").arg(*found);
    // A name may end in "." (a fully qualified one).
    const QStringView name = typed.endsWith(u'.') ? typed.chopped(1) : typed;
    for (const QStringView label : name.split(u'.')) {
        if (label.isEmpty())
            return QStringLiteral("a label of its host is empty (\"..\", or a \".\" at its start)");
        if (label.startsWith(u'-') || label.endsWith(u'-'))
            return QStringLiteral("a label of its host begins or ends with \"-\"");
        if (label.size() > 63)
            return QStringLiteral("a label of its host is longer than 63 characters");
    }
    return std::nullopt;
}

// Why a host written in ASCII is none: the first character that no host
// name holds.
UrlFault asciiHostFault(QStringView typed)
{
    const QStringView urlCharacters(u"-._~!$&'()*+,;=:[]%");
    const auto held = [&urlCharacters](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isDigit(c) || urlCharacters.contains(c);
    };
    const auto found = std::find_if_not(typed.cbegin(), typed.cend(), held);
    if (found == typed.cend()) {
        // A "%" that begins no encoding in a name.
        const std::optional<QString> fault = typed.startsWith(u'[') ? std::nullopt : asciiNameFault(typed);
        return fault ? UrlFault(UrlFault::RefusedHost, *fault) : UrlFault(UrlFault::NotAnAddress);
    }
    return UrlFault(UrlFault::RefusedHost,
                    *found == u' ' ? QStringLiteral("its host holds a blank, which no host name holds")
                                   : QStringLiteral("its host holds \"%1\", which no host name holds").arg(*found));
}

std::expected<Host, UrlFault> hostOf(QStringView typed)
{
    if (typed.isEmpty())
        return refused(UrlFault::NotAnAddress);
    if (std::optional<UrlFault> unseen = unseenCharacterFault(typed))
        return refused(*unseen);
    if (typed.contains(u'\\'))
        return refused(UrlFault::Backslash);
    // A host written in ASCII is the one named, as it stands, where a label
    // in IDNA's ASCII form stands for the name that it shows in Unicode.
    if (isAscii(typed)) {
        if (!holdsOnlyUrlCharacters(typed))
            return refused(asciiHostFault(typed));
        if (const std::optional<QString> fault = asciiFormFault(typed))
            return refused(UrlFault(UrlFault::RefusedHost, *fault));
        return Host{.text = typed.toString(), .isLiteral = typed.startsWith(u'[')};
    }
    const std::expected<QString, QString> ascii = idnaAsciiHost(typed);
    if (!ascii)
        return refused(UrlFault(UrlFault::RefusedHost, ascii.error()));
    return Host{.text = *ascii};
}

struct UserInformation {
    QString text; // as the URL holds it
    QString user;
    QString password;
    // What a change of the stored URLs made of a login that no URL took off
    // ("***"): it stands for none, and refuses the URL where nothing else
    // does, so that a fault of its host or path is still told as that.
    bool hidden = false;
};

// A user name and password as typed (before the last "@" of the authority),
// as the URL holds them and decoded.
std::expected<UserInformation, UrlFault> userInformationOf(QStringView typed)
{
    const std::optional<QString> text = encodedAsTyped(typed);
    // A "\" moves the end of the authority where browsers read one, so
    // that what they take for the login is another (NotAnAddress, a login
    // that cannot be told apart); what is not seen is the login's own fault.
    if (!text) {
        const UrlFault fault = characterFault(typed);
        return refused(fault == UrlFault::UnseenCharacter ? fault : UrlFault(UrlFault::NotAnAddress));
    }
    // "[" and "]" end no user information but begin and end a host.
    if (text->contains(u'[') || text->contains(u']'))
        return refused(UrlFault::NotAnAddress);
    const qsizetype colon = text->indexOf(u':');
    const std::optional<QString> user = decodedLogin(QStringView(*text).left(colon < 0 ? text->size() : colon));
    const std::optional<QString> password =
        colon < 0 ? std::optional(QString()) : decodedLogin(QStringView(*text).mid(colon + 1));
    if (!user || !password)
        return refused(UrlFault::LoginNotUtf8);
    if (user->isEmpty() && !password->isEmpty())
        return refused(UrlFault::PasswordWithoutUser);
    return UserInformation{
        .text = *text, .user = *user, .password = *password, .hidden = *user == QLatin1String("***")};
}

// The host as a URL reads it. An IP literal is read without its brackets,
// in the one form of its address: "[0:0:0:0:0:0:0:1]" is "::1" and
// "[::FFFF:7f00:1]" is "::ffff:127.0.0.1", the same address written
// otherwise.
QString hostAsRead(const Host& host)
{
    if (!host.isLiteral)
        return host.text;
    const QUrl literal(QStringLiteral("http://") + host.text, QUrl::StrictMode);
    return literal.isValid() ? literal.host(QUrl::EncodeUnicode) : host.text.mid(1, host.text.size() - 2);
}

// Whether QUrl's strict reading of the text finds the parts that the split
// found; the URL it reads.
Read readStrictlyAs(const QString& text, const QString& scheme, const UserInformation& login, const Host& host,
                    int port, const QString& path)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme || url.userName(QUrl::FullyDecoded) != login.user
        || url.password(QUrl::FullyDecoded) != login.password || url.port() != port
        || url.path(QUrl::FullyDecoded) != path)
        return refused(UrlFault::NotAnAddress);
    const QString expectedHost = hostAsRead(host);
    if (url.host(QUrl::EncodeUnicode).compare(expectedHost, Qt::CaseInsensitive) != 0)
        return refused(UrlFault::NotAnAddress);
    return url;
}

// The port after a host ("", ":" or ":8080"); -1 where none is named (an
// empty port is none, as RFC 3986 reads it), none where what follows the
// host is no port.
std::optional<int> portOf(QStringView typed)
{
    if (typed.isEmpty() || typed == u":")
        return -1;
    if (!typed.startsWith(u':') || !std::all_of(typed.cbegin() + 1, typed.cend(), isDigit))
        return std::nullopt;
    bool number = false;
    const int port = typed.mid(1).toInt(&number);
    if (!number || port > 65535)
        return std::nullopt;
    return port;
}

// The fault of a text that begins with the name of a server's scheme and
// no "://" after it: how it begins ("http:", "https:/", "http//"), which is
// where a host name would begin.
UrlFault schemeNameAsHost(QStringView typed)
{
    qsizetype end = 0;
    while (end < typed.size() && typed.at(end).isLetter())
        ++end;
    while (end < typed.size() && (typed.at(end) == u':' || typed.at(end) == u'/'))
        ++end;
    return UrlFault(UrlFault::SchemeNameAsHost, typed.left(end).toString());
}

// Whether a host as the URL holds it is the name of a server's scheme.
bool isServerSchemeName(const QString& host)
{
    return host.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || host.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// A URL with a server, from what follows the "//" after its scheme; or, for
// a text that begins with a host name, from the text (hostStart).
Read readServerUrl(const QString& scheme, QStringView afterSlashes, bool hostStart)
{
    const qsizetype authorityEnd = firstOf(afterSlashes, u"/?#");
    const QStringView authority = afterSlashes.left(authorityEnd);
    const qsizetype at = authority.lastIndexOf(u'@');
    // A host name begins the text, no user.
    if (hostStart && at >= 0)
        return refused(UrlFault::NotAnAddress);
    UserInformation login;
    if (at >= 0) {
        std::expected<UserInformation, UrlFault> read = userInformationOf(authority.left(at));
        if (!read)
            return refused(read.error());
        login = std::move(*read);
    }
    const std::expected<QString, UrlFault> rest = restAsHeld(afterSlashes.mid(authorityEnd));
    if (!rest && rest.error() == UrlFault::LoginInAddress)
        return refused(rest.error());

    const QStringView hostAndPort = authority.mid(at + 1);
    // What a reader may take for the "@" of a login after the last one
    // ("alice:pw＠host") leaves a login in what the text names as its
    // host or port.
    if (holdsAnAt(hostAndPort))
        return refused(UrlFault::LoginInAddress);
    qsizetype hostEnd = hostAndPort.size();
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        if (close < 0)
            return refused(UrlFault::NotAnAddress);
        hostEnd = close + 1;
    } else if (const qsizetype colon = hostAndPort.indexOf(u':'); colon >= 0) {
        hostEnd = colon;
    }
    const std::expected<Host, UrlFault> host = hostOf(hostAndPort.left(hostEnd));
    if (!host)
        return refused(host.error());
    // "http//repo.example/r/", "ｈｔｔｐ://repo.example/r/": a scheme's name
    // (as IDNA reads it) that a ":" or "//" follows as if it began the URL.
    if (hostStart && isServerSchemeName(host->text)
        && (hostEnd < hostAndPort.size() || afterSlashes.mid(authorityEnd).startsWith(QLatin1String("//"))))
        return refused(schemeNameAsHost(afterSlashes));
    // Behind a ":" that no port number follows a password may begin that a
    // later "@" ends ("https://alice:/pw@host/", "https://alice:x/pw@host/"
    // are the host "alice" and a path).
    const QStringView portText = hostAndPort.mid(hostEnd);
    const bool numbered = portText.size() > 1 && std::all_of(portText.cbegin() + 1, portText.cend(), isDigit);
    if (!portText.isEmpty() && !numbered && holdsAnAt(afterSlashes.mid(authorityEnd)))
        return refused(UrlFault::LoginInAddress);
    const std::optional<int> port = portOf(portText);
    if (!port)
        return refused(UrlFault::NotAPort);
    if (!rest)
        return refused(rest.error());
    if (holdsDotSegment(*rest))
        return refused(UrlFault::DotSegment);
    if (login.hidden)
        return refused(UrlFault::LoginInAddress);

    QString text;
    text.reserve(scheme.size() + login.text.size() + host->text.size() + rest->size() + 10);
    text += scheme;
    text += QLatin1String("://");
    if (at >= 0) {
        text += login.text;
        text += QLatin1Char('@');
    }
    text += host->text;
    if (*port >= 0) {
        text += QLatin1Char(':');
        text += QString::number(*port);
    }
    text += *rest;
    const Read read = readStrictlyAs(text, scheme, login, *host, *port, decodedPath(*rest));
    // A host name in ASCII that QUrl reads otherwise, or not at all, is
    // the fault where one is found.
    if (!read && !host->isLiteral && isAscii(host->text)) {
        if (const std::optional<QString> fault = asciiNameFault(host->text))
            return refused(UrlFault(UrlFault::RefusedHost, *fault));
    }
    // A path is requested as it is shown, or not at all.
    if (read && isRequestedOtherwise(*read))
        return refused(UrlFault(UrlFault::SegmentRequestedOtherwise, segmentOfADotAndOneCharacter(*read)));
    return read;
}

// A file URL, from what follows its "file:": a local file's absolute path,
// with an empty authority ("file:///srv/") or none ("file:/srv/").
Read readFileUrl(QStringView afterScheme)
{
    QStringView typedRest = afterScheme;
    if (typedRest.startsWith(QLatin1String("//"))) {
        typedRest = typedRest.mid(2);
        const QStringView authority = typedRest.left(firstOf(typedRest, u"/?#"));
        // A login names no file, and none comes off a file URL.
        if (holdsAnAt(authority))
            return refused(UrlFault::LoginInAddress);
        if (!authority.isEmpty())
            return refused(UrlFault::FileOnAHost);
    }
    if (!typedRest.startsWith(u'/'))
        return refused(UrlFault::NotAnAddress);
    const std::expected<QString, UrlFault> rest = restAsHeld(typedRest);
    if (!rest)
        return refused(rest.error());
    return readStrictlyAs(QLatin1String("file://") + *rest, QStringLiteral("file"), {}, Host{}, -1,
                          decodedPath(*rest));
}

// A local file's absolute path: its characters are a file's, taken as they
// are ("%" is a "%"), blanks within it too, but none that is not seen.
Read readLocalPath(const QString& typed)
{
    if (typed.startsWith(QLatin1String("//")))
        return refused(holdsAnAt(typed) ? UrlFault::LoginInAddress : UrlFault::PathLikeAHost);
    if (std::optional<UrlFault> unseen = unseenCharacterFault(typed))
        return refused(*unseen);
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
    if (!colon || (!namesAReadScheme(typed) && isPortAfter(typed, *colon))) {
        // A host name begins the text: what set-config has always completed
        // as a URL of http, the host as typed.
        return readServerUrl(QStringLiteral("http"), typed, true);
    }
    const QString scheme = typed.left(*colon).toLower();
    const QStringView afterScheme = QStringView(typed).mid(*colon + 1);
    const bool slashes = afterScheme.startsWith(QLatin1String("//"));
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!slashes)
            return refused(schemeNameAsHost(typed));
        return readServerUrl(scheme, afterScheme.mid(2), false);
    }
    if (scheme == QLatin1String("file"))
        return readFileUrl(afterScheme);
    return refused(slashes ? UrlFault::OtherScheme : UrlFault::NotAnAddress);
}

// The fault of a text that is no URL as typed: one whose shape is no URL's
// and that holds what a reader may take for the "@" of a login
// ("alice:pw@host/", "http:/alice:pw@host/") is refused for that login,
// which the refusal hides. A fault found where the authority set a login
// apart (a host, a port, a path) stands as found.
UrlFault faultOf(const QString& typed, UrlFault fault)
{
    const bool ofTheShape = fault == UrlFault::NotAnAddress || fault == UrlFault::SchemeNameAsHost;
    if (ofTheShape && UrlTextReading(typed).text().contains(QLatin1Char('@')))
        return UrlFault::LoginInAddress;
    return fault;
}

} // namespace

std::expected<QUrl, UrlFault> readPlainUrl(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    const Read read = readAsTyped(trimmed);
    if (!read)
        return refused(faultOf(trimmed, read.error()));
    // A text that is the URL's own reads as it; any other is read again, so
    // that what is stored reads back as the URL that was judged.
    if (const QString text = read->toString(QUrl::FullyEncoded); text != trimmed && readAsTyped(text) != read)
        return refused(faultOf(trimmed, UrlFault::NotAnAddress));
    return read;
}

std::expected<QUrl, UrlFault> readPlainUrlReference(const QUrl& base, const QString& typed)
{
    const QString trimmed = typed.trimmed();
    if (const std::optional<qsizetype> colon = schemeEnd(trimmed); colon && !isPortAfter(trimmed, *colon))
        return readPlainUrl(trimmed);
    // A host after "//" is read as the host of a typed URL is, of the base's
    // scheme.
    if (trimmed.startsWith(QLatin1String("//")))
        return readPlainUrl(base.scheme() + QLatin1Char(':') + trimmed);
    const std::optional<QString> held = encodedAsTyped(trimmed);
    if (!held)
        return refused(faultOf(trimmed, characterFault(trimmed)));
    if (holdsASecondHash(*held))
        return refused(UrlFault::SecondHash);
    const QUrl reference(*held, QUrl::StrictMode);
    if (!reference.isValid())
        return refused(faultOf(trimmed, UrlFault::NotAnAddress));
    return readPlainUrl(base.resolved(reference).toString(QUrl::FullyEncoded));
}

bool namesAScheme(QStringView text)
{
    return schemeEnd(text).has_value();
}

bool namesAReadScheme(QStringView text)
{
    const std::optional<qsizetype> colon = schemeEnd(text);
    if (!colon)
        return false;
    const QStringView scheme = text.left(*colon);
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

std::optional<UrlFault> unseenCharacterFault(QStringView text)
{
    const std::optional<char32_t> unseen = types::firstUnseenCharacter(text);
    if (!unseen)
        return std::nullopt;
    return UrlFault(UrlFault::UnseenCharacter, unseenCharacterCause(*unseen));
}

QString urlFaultCause(const UrlFault& fault)
{
    switch (fault) {
    case UrlFault::LoginInAddress:
    case UrlFault::NotAnAddress:
        break;
    case UrlFault::RefusedHost:
    case UrlFault::UnseenCharacter:
        return fault.detail();
    case UrlFault::Backslash:
        return QStringLiteral("it holds a \"\\\", which browsers read as \"/\" (write it \"%5C\")");
    case UrlFault::SecondHash:
        return QStringLiteral("it holds a second \"#\" after the one that begins its fragment (write it \"%23\")");
    case UrlFault::SchemeNameAsHost: {
        // As IDNA reads a fullwidth name that takes its place.
        QString scheme = fault.detail().normalized(QString::NormalizationForm_KC).toLower();
        while (!scheme.isEmpty() && !scheme.back().isLetter())
            scheme.chop(1);
        return QStringLiteral("it begins with \"%1\" and not with \"%2://\" and a host, and a scheme's name is "
                              "never taken for a host")
            .arg(fault.detail(), scheme);
    }
    case UrlFault::NotAPort:
        return QStringLiteral("its port is not a number from 0 to 65535 in digits alone");
    case UrlFault::SchemeInRelativeLocation:
        return QStringLiteral("its first segment begins with a scheme name and \":\", which readers of URLs take "
                              "for a URL of that scheme (a path that begins so is written after \"./\")");
    case UrlFault::OtherScheme:
        return QStringLiteral("its scheme is none of http, https and file");
    case UrlFault::FileOnAHost:
        return QStringLiteral("a file URL names a file of this machine, with no host (\"file:///srv/varo/\")");
    case UrlFault::DotSegment:
        return QStringLiteral("its path holds a \".\" or \"..\" segment, which the request would resolve away "
                              "(\"/r/../x/\" asks for \"/x/\")");
    case UrlFault::SegmentRequestedOtherwise:
        return QStringLiteral("its path holds %1 of a dot and one character, which the request would carry as an "
                              "empty one (\"/r/.a/x\" asks for \"/r//x\")")
            .arg(fault.detail().isEmpty() ? QStringLiteral("a segment")
                                          : QStringLiteral("the segment \"%1\"").arg(fault.detail()));
    case UrlFault::PathLikeAHost:
        return QStringLiteral("its path begins with \"//\", which some readers of URLs take for the start of a "
                              "host");
    case UrlFault::PasswordWithoutUser:
        return QStringLiteral("it holds a password without a user name, which logs nobody in");
    case UrlFault::LoginNotUtf8:
        return QStringLiteral("its user name or password holds a percent-encoding that is no UTF-8 text");
    }
    return QString();
}

QString urlFaultText(const UrlFault& fault)
{
    if (fault == UrlFault::LoginInAddress)
        return QStringLiteral("holds a login that cannot be told apart from the address");
    const QString cause = urlFaultCause(fault);
    return QStringLiteral("is not a valid address") + (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause);
}

} // namespace zentor::util

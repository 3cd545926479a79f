#include "util/url_credentials.h"

#include "types/shown_characters.h"
#include "util/plain_url.h"
#include "util/url_normal_form.h"
#include "util/url_text_reading.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <utility>

namespace zentor::util {

std::optional<Login> loginOf(const QUrl& url)
{
    const QString user = url.userName(QUrl::FullyDecoded);
    if (user.isEmpty())
        return std::nullopt;
    return Login{.user = user, .password = url.password(QUrl::FullyDecoded)};
}

namespace {

const QChar at = QLatin1Char('@');

// The characters of a URL's authority that may end a user name, among them
// every "@" and ":" (as a regular-expression class).
const QString userNameEnds = QStringLiteral(u"/?#@\uFF20\uFE6B:\uFF1A\uFE55\uFE13\\s");

// The blanks at the start of a text (those that a URL reader trims, Unicode's
// among them) and a scheme and "://" after them, if any: what stands behind
// them is where a login would be.
qsizetype afterLeadingScheme(const QString& text)
{
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks).isSpace())
        ++blanks;
    static const QRegularExpression scheme(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://)"));
    const QRegularExpressionMatch match =
        scheme.match(text, blanks, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    return match.hasMatch() ? match.capturedEnd() : blanks;
}

// A login hidden already ("https://***@host/"): what it stood for is gone,
// and the text is no URL to take another login for, nor to use as an address.
bool holdsHiddenLogin(const QString& read)
{
    return QStringView(read).mid(afterLeadingScheme(read)).startsWith(QStringLiteral("***@"));
}

// "user:password@": a colon, then an "@" (in a reading, where each form of
// them is the character). The password may hold anything, a "/", "?" or "#"
// that ends a URL's authority too, so the "@" may be anywhere after the
// colon.
bool colonBeforeAt(QStringView read)
{
    const qsizetype colon = read.indexOf(QLatin1Char(':'));
    return colon >= 0 && read.lastIndexOf(at) > colon;
}

// After a leading scheme and "://", a user and password before an "@".
bool holdsLoginShape(const QString& read)
{
    return colonBeforeAt(QStringView(read).mid(afterLeadingScheme(read)));
}

// A "://" after the leading scheme's and an "@" after it: the second of two
// URLs typed as one value, or a scheme typed twice, whose user a reader
// takes for the start of a login ("http://h/a/,http://alice:pw@h/b/",
// "http://http://alice:s?pw@h/", "http://alice:pw://x@h/").
bool holdsAnotherUrlBeforeAnAt(const QString& read)
{
    const QString slashes = QStringLiteral("://");
    const qsizetype leading = afterLeadingScheme(read);
    const qsizetype lastAt = read.lastIndexOf(at);
    for (qsizetype found = read.indexOf(slashes); found >= 0 && found < lastAt;
         found = read.indexOf(slashes, found + 1)) {
        if (found + slashes.size() != leading)
            return true;
    }
    return false;
}

// A local file's absolute path, where a reader takes no part for a server.
bool isLocalPath(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return url.isLocalFile() && path.startsWith(QLatin1Char('/')) && !path.startsWith(QStringLiteral("//"));
}

// In a text that reads as no URL with a server, an "@" after a leading
// scheme and "://", which a reader takes for the end of a user name
// ("alice://#pw@host/"); in a local file's path (as the program reads the
// text) it is address.
bool userBeforeAnAt(const QString& read, const QUrl& url)
{
    const qsizetype start = afterLeadingScheme(read);
    return read.left(start).contains(QStringLiteral("://")) && read.indexOf(at, start) >= 0 && !isLocalPath(url);
}

// Where the authority of a URL's text begins and ends, as a URL reader cuts
// it: from where it is said to begin (after the leading scheme and "://"),
// up to the first "/", "?" or "#".
struct TypedAuthority {
    qsizetype begin = 0;
    qsizetype end = 0;
};

TypedAuthority typedAuthority(const QString& typed, qsizetype begin)
{
    TypedAuthority authority{.begin = begin};
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    authority.end = typed.indexOf(authorityEnd, authority.begin);
    if (authority.end < 0)
        authority.end = typed.size();
    return authority;
}

// "https://alice:#pw@host/" reads cleanly as the host "alice" with an empty
// port and a fragment, and is stored as "https://alice#pw@host/", where a
// human reads a password that begins with "#". Behind the host, a ":" that
// no port number follows, or a "?" or "#" with no path before it, may begin
// a password that a later "@" ends. A port number and a path, or the end,
// are address ("http://[::1]:8080/@team/"), and so is a query or fragment
// after them whose "@" a "=" stands before, as in a parameter
// ("https://repo.example?email=me@corp.example").
bool passwordPastTheAuthority(const QString& typed)
{
    const TypedAuthority authority = typedAuthority(typed, afterLeadingScheme(typed));
    const QString hostAndPort = typed.mid(authority.begin, authority.end - authority.begin).section(at, -1);
    const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
    static const QRegularExpression number(QStringLiteral(R"(^[0-9]+$)"));
    const bool hostOrPortEnds = colon < 0 || colon < hostAndPort.lastIndexOf(QLatin1Char(']'))
        || number.match(hostAndPort.mid(colon + 1)).hasMatch();
    const bool pathOrEndFollows = authority.end == typed.size() || typed.at(authority.end) == QLatin1Char('/');
    if (hostOrPortEnds && pathOrEndFollows)
        return false;
    const QString rest = UrlTextReading(typed.mid(authority.end)).text();
    return rest.contains(at) && !(hostOrPortEnds && eachAtIsAParameterValue(rest));
}

// A login that the reading of a clean URL leaves past its authority: behind
// another URL, behind a port that is none, or behind a path that begins with
// "//" (where a reader takes what follows for a server and its login).
bool holdsLoginPastTheAuthority(const QString& typed, const QUrl& url)
{
    if (holdsAnotherUrlBeforeAnAt(UrlTextReading(typed).text()) || passwordPastTheAuthority(typed))
        return true;
    const qsizetype rest = typedAuthority(typed, afterLeadingScheme(typed)).end;
    return url.path(QUrl::FullyDecoded).startsWith(QStringLiteral("//"))
        && UrlTextReading(typed.mid(rest)).text().contains(at);
}

// The leading scheme and "://" kept, all up to the last "@" hidden, each
// found in the reading and hidden in the text as typed.
QString withLoginShapeHidden(const QString& text)
{
    const UrlTextReading reading(text);
    const qsizetype start = afterLeadingScheme(reading.text());
    const qsizetype last = std::max<qsizetype>(reading.text().lastIndexOf(at), start);
    return text.left(reading.typedIndex(start)) + QStringLiteral("***") + text.mid(reading.typedIndex(last));
}

// As above where an "@" follows the leading scheme; else the text unchanged.
QString withAnyLoginHidden(const QString& text)
{
    const QString read = UrlTextReading(text).text();
    return read.lastIndexOf(at) >= afterLeadingScheme(read) ? withLoginShapeHidden(text) : text;
}

// A URL's text that reads cleanly, with its login, the user information
// before the "@" of its authority, hidden as typed.
QString withUserInformationHidden(const QString& text)
{
    const TypedAuthority authority = typedAuthority(text, afterLeadingScheme(text));
    const qsizetype last = text.lastIndexOf(at, authority.end - 1);
    if (authority.end == 0 || last < authority.begin)
        return text;
    return text.left(authority.begin) + QStringLiteral("***") + text.mid(last);
}

// Whether the URL that the program reads from the text has a server and is
// what the text says without tolerance, as given or, without a scheme and
// "://", after "http://" (never where it begins with the scheme http, https
// or file: "http:0/alice:pw@host/" is no host "http"): its login, if any, is
// its user info. Not when the reading took a login for part of the scheme,
// host or path.
bool isServerUrlAsTyped(const QString& trimmed, const QUrl& read)
{
    QStringList sources{trimmed};
    if (!trimmed.contains(QStringLiteral("://")) && !namesAReadScheme(trimmed))
        sources << QStringLiteral("http://") + trimmed;
    for (const QString& source : std::as_const(sources)) {
        const QUrl strict(source, QUrl::StrictMode);
        if (strict.isValid() && !strict.host().isEmpty() && strict.scheme() == read.scheme()
            && strict.authority() == read.authority())
            return true;
    }
    return false;
}

// A login in the user information of a URL: the scheme and "://", the user
// name, then perhaps ":" and the password up to the last "@" of the
// authority. A password may hold a stray "@" or a blank (a quoted
// command-line value); taking out too much beats leaking it. A login hidden
// already ("***@") stays, so that the URL does not pass for another.
const QRegularExpression& loginInUserInformation()
{
    static const QRegularExpression login(
        QStringLiteral(u"([A-Za-z][A-Za-z0-9+.\\-]*://)(?!\\*\\*\\*(?:@|\uFF20|\uFE6B|%40))[^") + userNameEnds
        + QStringLiteral(u"]*([:\uFF1A\uFE55\uFE13][^/?#]*)?(@|\uFF20|\uFE6B|%40)"));
    return login;
}

// Whether the URL says where its login is: a valid URL with a host, or a
// local file's absolute path, whose path does not start with "//" (where a
// reader could take what follows for a server and its login), and that holds
// no login past its authority. Only the user information of such a URL is a
// login; anything else it holds is address.
bool readsCleanly(const QUrl& url, const QString& typed)
{
    if (!url.isValid() || url.path(QUrl::FullyEncoded).startsWith(QStringLiteral("//"))
        || holdsLoginPastTheAuthority(typed, url) || holdsHiddenLogin(UrlTextReading(typed).text()))
        return false;
    return !url.host().isEmpty() || isLocalPath(url);
}

// ASCII without "@" or "%" reads as itself, with no "@" to end a login.
bool readsWithoutAnAt(const QString& text)
{
    const auto readsAsItself = [](QChar c) { return c.unicode() < 0x80 && c != at && c != QLatin1Char('%'); };
    return std::all_of(text.cbegin(), text.cend(), readsAsItself);
}

// Each URL in a text, up to the next blank, replaced by what the function
// makes of it.
QString eachUrlInText(const QString& text, const std::function<QString(const QString&)>& replaced)
{
    static const QRegularExpression urlInText(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S*)"));
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator urls = urlInText.globalMatch(text);
    while (urls.hasNext()) {
        const QRegularExpressionMatch match = urls.next();
        result += text.mid(copied, match.capturedStart() - copied) + replaced(match.captured());
        copied = match.capturedEnd();
    }
    return result + text.mid(copied);
}

// A host and perhaps a port, in a reading: no ":" but the one before a port
// of digits, or those of an IP literal in brackets, which may name the zone
// of its address after a "%" ("[fe80::1%eth0]").
bool isPlainHostAndPort(const QString& read)
{
    static const QRegularExpression plain(
        QStringLiteral(R"(^(?:\[[0-9A-Fa-f:.]*(?:%[0-9A-Za-z._~-]+)?\]?|[^:\[\]]*)(?::[0-9]*)?$)"));
    return plain.match(read).hasMatch();
}

// Where a text's authority may begin: after a leading scheme and "://".
enum class AuthorityStart {
    AfterScheme,
    // Also after a leading "//", or at the start of a text that is no path
    // (that does not begin with a single "/"), where a text that is taken
    // for a URL of http begins with its host.
    AnywhereAUrlMayHaveIt,
};

// The text with its authority hidden whole where what stands after its last
// "@" is no plain host and port: a password may stand there without an "@"
// ("http://alice:secret" that a ";" cut short, "alice:secret").
QString withAuthorityHiddenUnlessPlain(const QString& text, AuthorityStart start)
{
    qsizetype begin = afterLeadingScheme(text);
    if (!QStringView(text).left(begin).contains(QLatin1String("://"))) {
        if (start == AuthorityStart::AfterScheme)
            return text;
        if (QStringView(text).mid(begin).startsWith(QLatin1String("//")))
            begin += 2;
        else if (QStringView(text).mid(begin).startsWith(QLatin1Char('/')))
            return text;
    }
    const TypedAuthority authority = typedAuthority(text, begin);
    const QString read = UrlTextReading(text.mid(authority.begin, authority.end - authority.begin)).text();
    if (isPlainHostAndPort(read.mid(read.lastIndexOf(at) + 1)))
        return text;
    return text.left(authority.begin) + QStringLiteral("***") + text.mid(authority.end);
}

// Whether the text, read as a reader of URLs may read it
// (QUrl::fromUserInput), holds a user and password that do not come off with
// the login that the URL takes, so that they stay in what it keeps as its
// address. Anything between a scheme's "://" (typed twice or not) and a later
// "@" is what a reader may take for a login: "alice:secret@host/" reads as
// the scheme "alice", "http://alice:secret@host:8O80/" as the host "http" and
// the rest as its path, and "http://host/a/,http://alice:secret@host/b/"
// holds a second URL's login in its path. A URL that reads cleanly keeps a
// ":" and an "@" in its path as address ("https://host/v/a:b@c/").
bool holdsLoginInItsAddress(const QString& text)
{
    if (readsWithoutAnAt(text))
        return false;
    const QString trimmed = text.trimmed();
    const QString read = UrlTextReading(trimmed).text();
    if (!read.contains(at))
        return false;
    if (holdsHiddenLogin(read))
        return true;
    const QUrl url = QUrl::fromUserInput(trimmed);
    if (isServerUrlAsTyped(trimmed, url))
        return holdsLoginPastTheAuthority(trimmed, url);
    return holdsLoginShape(read) || holdsAnotherUrlBeforeAnAt(read) || userBeforeAnAt(read, url);
}

// The text with each place where the word stands on its own (no letter or
// digit beside it) hidden, in any case. The word is searched for as it is,
// never made into a pattern: a part of a URL may be longer than a regular
// expression may be.
QString withWordHidden(const QString& text, const QString& word)
{
    const auto isWordCharacter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    QString hidden;
    qsizetype copied = 0;
    for (qsizetype found = text.indexOf(word, 0, Qt::CaseInsensitive); found >= 0;
         found = text.indexOf(word, found + 1, Qt::CaseInsensitive)) {
        const qsizetype end = found + word.size();
        if (found < copied || (found > 0 && isWordCharacter(text.at(found - 1)))
            || (end < text.size() && isWordCharacter(text.at(end))))
            continue;
        hidden += text.mid(copied, found - copied) + QStringLiteral("***");
        copied = end;
    }
    return hidden + text.mid(copied);
}

} // namespace

bool isSameServer(const QUrl& a, const QUrl& b)
{
    // In the normal form a scheme's own port is no port at all.
    const QUrl first = inNormalForm(a);
    const QUrl second = inNormalForm(b);
    return first.scheme() == second.scheme() && first.host() == second.host() && first.port() == second.port();
}

QString urlForLog(const QUrl& url)
{
    const QString text = url.toString();
    return readsCleanly(url, text) ? url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded) : withAnyLoginHidden(text);
}

QString withoutUrlLogins(const QString& text)
{
    // A URL that holds another before an "@" goes first, whole: the login's
    // pattern below would take out the inner one's and leave the rest of the
    // login ("http://alice:pw://x@host/").
    const QString untangled = eachUrlInText(text, [](const QString& url) {
        return holdsAnotherUrlBeforeAnAt(UrlTextReading(url).text()) ? withLoginShapeHidden(url) : url;
    });
    const QString withoutLogins = QString(untangled).replace(loginInUserInformation(), QStringLiteral("\\1"));
    // What is left of a URL that does not read cleanly may still hold a login
    // in what it takes for its address.
    return eachUrlInText(withoutLogins, [](const QString& url) {
        return readsCleanly(QUrl(url), url) ? url : withAnyLoginHidden(url);
    });
}

QString withUrlForLog(const QString& text, const QUrl& url)
{
    const QString shown = urlForLog(url);
    QStringList forms{url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()};
    if (url.isLocalFile())
        forms << url.toLocalFile();
    // The longest first, so that no form is replaced within another.
    std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // The URL as shown stays as it is where the text names it so: a form
    // replaced within it would say it twice ("file:file://host/x" for the
    // path "//host/x" of "file://host/x").
    QStringList pieces = shown.isEmpty() ? QStringList{text} : text.split(shown);
    for (QString& piece : pieces) {
        for (const QString& form : std::as_const(forms)) {
            if (!form.isEmpty() && form != shown)
                piece.replace(form, shown);
        }
    }
    QString result = pieces.join(shown);
    // The network layer names a part of the URL on its own ('Protocol "alice"
    // is unknown', "Host alice not found"), which may be what the URL hides:
    // the scheme or host that the reading made of a login.
    for (const QString& part : {url.scheme(), url.host(), url.userName(), url.password()}) {
        if (!part.isEmpty() && !shown.contains(part, Qt::CaseInsensitive))
            result = withWordHidden(result, part);
    }
    return withoutUrlLogins(result);
}

QStringList withoutUrlLogins(const QStringList& texts)
{
    // An option's "key=value" ("RepositoryUrl=alice:pw@host/") keeps its key.
    // An override without its key ("=http://alice:pw@host/") keeps its "=".
    static const QRegularExpression key(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9]*)?="));
    QStringList redacted;
    for (const QString& text : texts) {
        const qsizetype valueStart = key.match(text).capturedLength();
        redacted << text.left(valueStart) + urlTextWithoutLogin(text.mid(valueStart));
    }
    return redacted;
}

QString commandLineWithoutLogins(const QStringList& arguments)
{
    const QString joined = withoutUrlLogins(arguments).join(QLatin1Char(' '));
    return holdsLoginInItsAddress(joined) ? withLoginShapeHidden(joined) : joined;
}

QString urlTextWithoutLoginShape(const QString& text)
{
    if (holdsLoginInItsAddress(text))
        return withLoginShapeHidden(text);
    const QString trimmed = text.trimmed();
    return readsCleanly(QUrl::fromUserInput(trimmed), trimmed) ? withUserInformationHidden(text)
                                                               : withAnyLoginHidden(text);
}

QString urlTextWithoutLogin(const QString& text)
{
    return withAuthorityHiddenUnlessPlain(urlTextWithoutLoginShape(text), AuthorityStart::AfterScheme);
}

QString pathForLog(const QString& path)
{
    return urlTextWithoutLogin(path);
}

QString refusedUrlText(const QString& text)
{
    // A refused text may come from a server (a redirect, a list's location):
    // a character of it that does not show as written (an escape sequence,
    // U+202E, a line break) could colour, turn or forge the line, and a blank
    // other than the ASCII one (U+00A0) would hide why it was refused.
    return types::withUnseenEscaped(
        withAuthorityHiddenUnlessPlain(urlTextWithoutLogin(text), AuthorityStart::AnywhereAUrlMayHaveIt));
}

} // namespace zentor::util

#include "util/url_credentials.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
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

int defaultPort(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return 443;
    if (url.scheme() == QLatin1String("http"))
        return 80;
    return -1;
}

// The characters that a URL reader may take for "@" and ":": IDNA maps their
// compatibility forms onto them in a host name (NFKC).
const QString atLikes = QStringLiteral(u"@\uFF20\uFE6B");
const QString colonLikes = QStringLiteral(u":\uFF1A\uFE55\uFE13");

// Where one of the characters, or the percent-encoding of the first of them,
// starts in the text: the first such place, or the last; -1 for none.
qsizetype findLike(QStringView text, const QString& likes, bool last)
{
    const QString encoded = QStringLiteral("%%1").arg(int(likes.front().unicode()), 2, 16, QLatin1Char('0'));
    qsizetype found = -1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (likes.contains(text[at]) || text.mid(at, 3).compare(encoded, Qt::CaseInsensitive) == 0) {
            found = at;
            if (!last)
                break;
        }
    }
    return found;
}

qsizetype lastAtLike(QStringView text)
{
    return findLike(text, atLikes, true);
}

// The characters of a URL's authority that may end a user name, among them
// every "@" and ":" (as a regular-expression class).
const QString userNameEnds = QStringLiteral(u"/?#@\uFF20\uFE6B:\uFF1A\uFE55\uFE13\\s");

// A scheme and "://" at the start of a text: what stands behind them is where
// a login would be.
const QRegularExpression& leadingSchemeAndSlashes()
{
    static const QRegularExpression scheme(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*://)"));
    return scheme;
}

qsizetype afterLeadingScheme(const QString& text)
{
    const QRegularExpressionMatch match = leadingSchemeAndSlashes().match(text);
    return match.hasMatch() ? match.capturedLength() : 0;
}

// "user:password@": a colon, then an "@". The password may hold anything, a
// "/", "?" or "#" that ends a URL's authority too, so the "@" may be anywhere
// after the colon.
bool colonBeforeAt(QStringView text)
{
    const qsizetype colon = findLike(text, colonLikes, false);
    return colon >= 0 && lastAtLike(text) > colon;
}

// After a leading scheme and "://", a user and password before an "@".
bool holdsLoginShape(const QString& text)
{
    return colonBeforeAt(QStringView(text).mid(afterLeadingScheme(text)));
}

// The leading scheme and "://" kept, all up to the last "@" hidden.
QString withLoginShapeHidden(const QString& text)
{
    const qsizetype start = afterLeadingScheme(text);
    const qsizetype at = lastAtLike(text);
    return text.left(start) + QStringLiteral("***") + text.mid(std::max(at, start));
}

// As above where an "@" follows the leading scheme; else the text unchanged.
QString withAnyLoginHidden(const QString& text)
{
    return lastAtLike(text) >= afterLeadingScheme(text) ? withLoginShapeHidden(text) : text;
}

// The URL that QUrl::fromUserInput reads from the text when it has a server
// and is what the text says without tolerance, as given or, without a scheme
// and "://", after "http://": its login, if any, is its user info. Nothing
// when the reading took a login for part of the scheme, host or path.
std::optional<QUrl> cleanlyReadServerUrl(const QString& trimmed)
{
    const QUrl read = QUrl::fromUserInput(trimmed);
    QStringList sources{trimmed};
    if (!trimmed.contains(QStringLiteral("://")))
        sources << QStringLiteral("http://") + trimmed;
    for (const QString& source : std::as_const(sources)) {
        const QUrl strict(source, QUrl::StrictMode);
        if (strict.isValid() && !strict.host().isEmpty() && strict.scheme() == read.scheme()
            && strict.authority() == read.authority())
            return read;
    }
    return std::nullopt;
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
// reader could take what follows for a server and its login). Only the user
// information of such a URL is a login; anything else it holds is address.
bool readsCleanly(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!url.isValid() || path.startsWith(QStringLiteral("//")))
        return false;
    return !url.host().isEmpty() || (url.isLocalFile() && path.startsWith(QLatin1Char('/')));
}

// A URL in a text, up to the next blank.
const QRegularExpression& urlInText()
{
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S*)"));
    return url;
}

} // namespace

bool isSameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

QString urlForLog(const QUrl& url)
{
    return readsCleanly(url) ? url.toString(QUrl::RemoveUserInfo) : withAnyLoginHidden(url.toString());
}

QString withoutUrlLogins(const QString& text)
{
    const QString withoutLogins = QString(text).replace(loginInUserInformation(), QStringLiteral("\\1"));
    // What is left of a URL that does not read cleanly may still hold a login
    // in what it takes for its address.
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator urls = urlInText().globalMatch(withoutLogins);
    while (urls.hasNext()) {
        const QRegularExpressionMatch match = urls.next();
        const QString url = match.captured();
        result += withoutLogins.mid(copied, match.capturedStart() - copied);
        result += readsCleanly(QUrl(url)) ? url : withAnyLoginHidden(url);
        copied = match.capturedEnd();
    }
    return result + withoutLogins.mid(copied);
}

QString withUrlForLog(const QString& text, const QUrl& url)
{
    const QString shown = urlForLog(url);
    QStringList forms{url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()};
    if (url.isLocalFile())
        forms << url.toLocalFile();
    // The longest first, so that no form is replaced within another.
    std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString result = text;
    for (const QString& form : std::as_const(forms)) {
        if (!form.isEmpty() && form != shown)
            result.replace(form, shown);
    }
    return withoutUrlLogins(result);
}

QStringList withoutUrlLogins(const QStringList& texts)
{
    QStringList redacted;
    for (const QString& text : texts) {
        const QString withoutLogins = withoutUrlLogins(text);
        redacted << (holdsLoginShape(withoutLogins) ? withLoginShapeHidden(withoutLogins) : withoutLogins);
    }
    return redacted;
}

bool holdsLoginInItsAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (lastAtLike(trimmed) < 0)
        return false;
    if (const std::optional<QUrl> url = cleanlyReadServerUrl(trimmed)) {
        const QString path = url->path(QUrl::FullyDecoded);
        return path.startsWith(QStringLiteral("//")) && colonBeforeAt(path);
    }
    return holdsLoginShape(trimmed);
}

QString urlTextWithoutLogin(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (holdsLoginInItsAddress(trimmed))
        return withLoginShapeHidden(trimmed);
    const QUrl read = QUrl::fromUserInput(trimmed);
    return readsCleanly(read) ? read.toString(QUrl::RemoveUserInfo) : withAnyLoginHidden(text);
}

} // namespace zentor::util

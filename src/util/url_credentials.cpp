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

} // namespace

bool isSameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

QString withoutUrlLogins(const QString& text)
{
    // Scheme, "://", the user name, then perhaps ":" and the password up to
    // the last "@" of the authority. A password may hold a stray "@" or a
    // blank (a quoted command-line value); taking out too much beats leaking
    // it.
    static const QRegularExpression login(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@:\s]*(:[^/?#]*)?@)"));
    return QString(text).replace(login, QStringLiteral("\\1"));
}

namespace {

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
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon >= 0 && text.lastIndexOf(QLatin1Char('@')) > colon;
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
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    return text.left(start) + QStringLiteral("***") + text.mid(std::max(at, start));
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

} // namespace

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
    if (!trimmed.contains(QLatin1Char('@')))
        return false;
    if (const std::optional<QUrl> url = cleanlyReadServerUrl(trimmed))
        return colonBeforeAt(url->path(QUrl::FullyEncoded) + QLatin1Char('#') + url->fragment(QUrl::FullyEncoded));
    return holdsLoginShape(trimmed);
}

QString urlTextWithoutLogin(const QString& text)
{
    if (holdsLoginInItsAddress(text))
        return withLoginShapeHidden(text.trimmed());
    const QUrl url = QUrl::fromUserInput(text);
    return url.isValid() ? url.toString(QUrl::RemoveUserInfo) : withoutUrlLogins(text);
}

} // namespace zentor::util

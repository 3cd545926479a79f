#include "util/url_credentials.h"

#include <QRegularExpression>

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

QStringList withoutUrlLogins(const QStringList& texts)
{
    QStringList redacted;
    for (const QString& text : texts)
        redacted << withoutUrlLogins(text);
    return redacted;
}

} // namespace zentor::util

#include "util/url_normal_form.h"

#include <QString>

namespace zentor::util {

namespace {

int defaultPortOf(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

QUrl inNormalForm(const QUrl& url)
{
    // Qt already reads a scheme and a host in lower case; what is set in
    // other ways is brought to it here.
    QUrl normal = url;
    if (const QString scheme = url.scheme(); scheme != scheme.toLower())
        normal.setScheme(scheme.toLower());
    if (const QString host = url.host(QUrl::FullyEncoded); host != host.toLower())
        normal.setHost(host.toLower(), QUrl::StrictMode);
    if (normal.port() != -1 && normal.port() == defaultPortOf(normal.scheme()))
        normal.setPort(-1);
    // A server's URL without a path names its root folder: a request for it
    // asks for "/".
    if (!normal.host().isEmpty() && normal.path().isEmpty())
        normal.setPath(QStringLiteral("/"));
    return normal;
}

} // namespace zentor::util

#include "util/url_paths.h"

namespace zentor::util {

QString asEncodedPath(const QString& decoded)
{
    // What a path holds as it is besides letters, digits and "-._~".
    static const QByteArray asItIs = QByteArrayLiteral("/!$&'()*+,;=:@");
    return QString::fromLatin1(QUrl::toPercentEncoding(decoded, asItIs));
}

QUrl withEncodedPath(QUrl url, const QString& encodedPath)
{
    url.setPath(encodedPath, QUrl::TolerantMode);
    return url;
}

} // namespace zentor::util

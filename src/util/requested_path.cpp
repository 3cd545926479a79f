#include "util/requested_path.h"

#include "util/url_paths.h"

namespace zentor::util {

namespace {

// The path as the request line carries it, or as the URL writes it.
QByteArray requestPath(const QUrl& url, QUrl::FormattingOptions normalization)
{
    return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveQuery | QUrl::RemoveFragment
                         | normalization);
}

} // namespace

bool isRequestedOtherwise(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    const QUrl judged = path.endsWith(QLatin1Char('/')) ? withEncodedPath(url, path + QLatin1Char('f')) : url;
    return requestPath(judged, QUrl::FullyEncoded)
           != requestPath(judged, QUrl::FullyEncoded | QUrl::NormalizePathSegments);
}

QString segmentOfADotAndOneCharacter(const QUrl& url)
{
    // Split where the URL writes "/", then read each segment: a "%2F" in one
    // is no boundary.
    for (const QString& encoded : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'))) {
        const QString segment = QUrl::fromPercentEncoding(encoded.toUtf8());
        // One character: one code point, a pair of surrogates included.
        if (segment.startsWith(QLatin1Char('.')) && segment.toUcs4().size() == 2)
            return segment;
    }
    return QString();
}

} // namespace zentor::util

#include "repocomm/url_text.h"

namespace zentor::repocomm {

QString urlForLog(const QUrl& url)
{
    return url.toString(QUrl::RemovePassword);
}

QString withoutPassword(QString text, const QUrl& url)
{
    if (url.password().isEmpty())
        return text;
    // A whole URL has no fully decoded spelling: QUrl falls back to the pretty
    // one for it, and complains in the log.
    const QString safe = urlForLog(url);
    text.replace(url.toString(QUrl::PrettyDecoded), safe);
    text.replace(url.toString(QUrl::FullyEncoded), safe);
    return text;
}

} // namespace zentor::repocomm

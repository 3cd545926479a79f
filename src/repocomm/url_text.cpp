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
    const QString safe = urlForLog(url);
    for (const QUrl::FormattingOptions options :
         {QUrl::FormattingOptions(QUrl::PrettyDecoded), QUrl::FormattingOptions(QUrl::FullyEncoded),
          QUrl::FormattingOptions(QUrl::FullyDecoded)})
        text.replace(url.toString(options), safe);
    return text;
}

} // namespace zentor::repocomm

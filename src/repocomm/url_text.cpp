#include "repocomm/url_text.h"

namespace zentor::repocomm {

QString urlForLog(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

} // namespace zentor::repocomm

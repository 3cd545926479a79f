/*
 * Renders the URL as text and passes it through util::urlTextWithoutLogin for logging.
 */
#include "repocomm/url_text.h"

#include "util/url_credentials.h"

namespace zentor::repocomm {

QString urlForLog(const QUrl& url)
{
    return util::urlTextWithoutLogin(url.toString());
}

} // namespace zentor::repocomm

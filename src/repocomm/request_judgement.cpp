#include "repocomm/request_judgement.h"

#include "util/plain_url.h"
#include "util/repository_url_check.h"
#include "util/url_credentials.h"

namespace zentor::repocomm {

namespace {

bool isNoLessSafe(const QUrl& from, const QUrl& target)
{
    return target.scheme() == from.scheme()
        || (from.scheme() == QLatin1String("http") && target.scheme() == QLatin1String("https"));
}

} // namespace

std::optional<QString> requestRefusal(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const std::expected<QUrl, util::UrlFault> read = util::readPlainUrl(text);
    if (read && read->toString(QUrl::FullyEncoded) == text)
        return std::nullopt;
    return util::repositoryUrlRefusal(text, read ? util::UrlFault(util::UrlFault::NotAnAddress) : read.error(),
                                      QStringLiteral("nothing was requested."));
}

std::optional<QString> redirectRefusal(const QUrl& from, const QString& location,
                                       const std::optional<QUrl>& target)
{
    const std::expected<QUrl, util::UrlFault> judged = util::readPlainUrlReference(from, location);
    if (!judged)
        return QStringLiteral("the server redirects to \"%1\", which %2; the redirect is not followed")
            .arg(util::refusedUrlText(location), util::urlFaultText(judged.error()));
    // The network layer's reading is the one followed; it must be the one
    // judged. Qt 5 reads no URL from some that current IDNA reads
    // ("FAẞ.example"), and another from others ("faß.example" is
    // "fass.example" to it, another domain): it would follow none, or
    // another, and say only that the protocol is unknown.
    if (!target || target->toString(QUrl::FullyEncoded) != judged->toString(QUrl::FullyEncoded))
        return QStringLiteral("the server redirects to \"%1\", which the network layer cannot read as the URL it is "
                              "(%2)%3; the redirect is not followed")
            .arg(util::refusedUrlText(location), util::urlForLog(*judged),
                 target ? QStringLiteral(": it reads %1").arg(util::urlForLog(*target)) : QString());
    if (!isNoLessSafe(from, *judged))
        return QStringLiteral("Insecure redirect to %1").arg(util::urlForLog(*judged));
    return std::nullopt;
}

} // namespace zentor::repocomm

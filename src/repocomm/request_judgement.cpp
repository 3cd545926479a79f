#include "repocomm/request_judgement.h"

#include "util/repository_url_check.h"
#include "util/url_credentials.h"

namespace zentor::repocomm {

namespace {

// A location that names no scheme is judged where it leads from the URL
// redirected ("/other/list.json"); one that cannot be read stays as written.
QString judgedLocation(const QUrl& from, const QString& location)
{
    const QUrl reference(location, QUrl::TolerantMode);
    if (!reference.isValid() || !reference.scheme().isEmpty())
        return location;
    return from.resolved(reference).toString();
}

bool isNoLessSafe(const QUrl& from, const QUrl& target)
{
    return target.scheme() == from.scheme()
        || (from.scheme() == QLatin1String("http") && target.scheme() == QLatin1String("https"));
}

} // namespace

std::optional<QString> requestRefusal(const QUrl& url)
{
    const QString text = url.toString();
    const std::optional<util::RepositoryUrlFault> fault = util::repositoryUrlFault(text);
    if (!fault)
        return std::nullopt;
    return util::repositoryUrlRefusal(text, *fault, QStringLiteral("nothing was requested."));
}

std::optional<QString> redirectRefusal(const QUrl& from, const QString& location,
                                       const std::optional<QUrl>& target)
{
    const std::expected<QUrl, util::RepositoryUrlFault> judged = util::judgedUrl(judgedLocation(from, location));
    // The network layer's reading is the one followed; it must be the one judged.
    const bool readAsJudged =
        judged && (!target || judged->toString(QUrl::FullyEncoded) == target->toString(QUrl::FullyEncoded));
    if (!readAsJudged)
        return QStringLiteral("the server redirects to \"%1\", which %2; the redirect is not followed")
            .arg(util::urlTextWithoutLogin(location.trimmed()),
                 util::repositoryUrlFaultText(judged ? util::RepositoryUrlFault::NotAnAddressAsTyped : judged.error()));
    if (target && !isNoLessSafe(from, *judged))
        return QStringLiteral("Insecure redirect to %1").arg(util::urlForLog(*judged));
    return std::nullopt;
}

} // namespace zentor::repocomm

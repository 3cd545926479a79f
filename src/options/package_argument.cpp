#include "options/package_argument.h"

#include "util/repository_url_check.h"
#include "util/url_credentials.h"

#include <QRegularExpression>

namespace zentor::options {

std::expected<PackageArgument, QString> parsePackageArgument(const QString& argument)
{
    static const QRegularExpression urlLike(QStringLiteral("^([a-z]+:|/)"));
    if (!urlLike.match(argument).hasMatch())
        return PackageName(packageArgumentText(argument));

    const QString invalid =
        QStringLiteral("The URL '") + packageArgumentText(argument) + QStringLiteral("' is not valid.");
    if (util::holdsLoginInItsAddress(argument))
        return std::unexpected(invalid
                               + QStringLiteral(" It holds a login that cannot be told apart from the address."));
    // The URL fetched is the one judged, never one repaired from the text
    // ("http://[::1" is no "http://http//[::1").
    const std::expected<QUrl, util::RepositoryUrlFault> url = util::judgedUrl(argument);
    if (!url && url.error() == util::RepositoryUrlFault::NotAnAddressAsTyped)
        return std::unexpected(invalid + QStringLiteral(" It is a URL only once repaired: ")
                               + util::repositoryUrlMend() + QLatin1Char('.'));
    if (!url)
        return std::unexpected(invalid);
    return *url;
}

QString packageArgumentText(const QString& argument)
{
    return util::urlTextWithoutLogin(argument);
}

} // namespace zentor::options

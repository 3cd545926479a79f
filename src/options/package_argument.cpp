#include "options/package_argument.h"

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
    const QUrl url = QUrl::fromUserInput(argument);
    if (!url.isValid())
        return std::unexpected(invalid);
    return url;
}

QString packageArgumentText(const QString& argument)
{
    return util::urlTextWithoutLogin(argument);
}

} // namespace zentor::options

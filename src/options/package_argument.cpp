#include "options/package_argument.h"

#include <QRegularExpression>

namespace zentor::options {

std::expected<PackageArgument, QString> parsePackageArgument(const QString& argument)
{
    static const QRegularExpression urlLike(QStringLiteral("^([a-z]+:|/)"));
    if (!urlLike.match(argument).hasMatch())
        return PackageName(argument);

    const QUrl url = QUrl::fromUserInput(argument);
    if (!url.isValid())
        return std::unexpected(QStringLiteral("The URL '") + argument + QStringLiteral("' is not valid."));
    return url;
}

} // namespace zentor::options

/*
 * Classifies one package argument. Text that does not start like a URL becomes a package name,
 * shown with any login hidden. URL-like text is read by util::readPlainUrl, and a refused URL
 * becomes one user message. That message starts with the URL as refusedUrlText shows it, then
 * gives the fault's cause.
 */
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

    // Built before the read so that every refusal below begins with the same sentence.
    const QString invalid =
        QStringLiteral("The URL '") + util::refusedUrlText(argument) + QStringLiteral("' is not valid.");
    // The URL fetched is the one read and judged here, never one repaired
    // from the text ("http://[::1" is no "http://http//[::1").
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(argument);
    if (url)
        return *url;
    // Two faults get their own explanation. Every other listed fault falls through to the generic
    // cause text from urlFaultCause.
    switch (url.error()) {
    case util::UrlFault::LoginInAddress:
        return std::unexpected(invalid
                               + QStringLiteral(" It holds a login that cannot be told apart from the address."));
    case util::UrlFault::NotAnAddress:
        return std::unexpected(invalid + QStringLiteral(" It is a URL only once repaired: ")
                               + util::repositoryUrlMend() + QLatin1Char('.'));
    case util::UrlFault::OtherScheme:
    case util::UrlFault::FileOnAHost:
    case util::UrlFault::DotSegment:
    case util::UrlFault::SegmentRequestedOtherwise:
    case util::UrlFault::PathLikeAHost:
    case util::UrlFault::PasswordWithoutUser:
    case util::UrlFault::LoginNotUtf8:
    case util::UrlFault::RefusedHost:
    case util::UrlFault::UnseenCharacter:
    case util::UrlFault::Backslash:
    case util::UrlFault::SecondHash:
    case util::UrlFault::SchemeNameAsHost:
    case util::UrlFault::NotAPort:
    case util::UrlFault::SchemeInRelativeLocation:
        break;
    }
    QString cause = util::urlFaultCause(url.error());
    // Only the first character is upper-cased so the cause reads as a sentence after the prefix;
    // this indexes character 0, so the cause must not be empty.
    cause[0] = cause.at(0).toUpper();
    return std::unexpected(invalid + QLatin1Char(' ') + cause + QLatin1Char('.'));
}

QString packageArgumentText(const QString& argument)
{
    return util::urlTextWithoutLogin(argument);
}

} // namespace zentor::options

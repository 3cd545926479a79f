#include "util/repository_url_check.h"

#include "util/url_credentials.h"

#include <QRegularExpression>
#include <QUrl>

namespace zentor::util {

namespace {

// The scheme that the text begins with, unless the program's reading takes
// what comes before the first ":" for a host and a port after it
// ("localhost:8080/repo").
std::optional<QString> namedScheme(const QString& trimmed)
{
    static const QRegularExpression scheme(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*):)"));
    const QRegularExpressionMatch match = scheme.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    // A port is digits: "//" after the ":" begins none, and that reading
    // need not be made ("http://host/" is read so for each location of a
    // list).
    const bool portCannotFollow = QStringView(trimmed).mid(match.capturedEnd()).startsWith(QStringLiteral("//"));
    if (!portCannotFollow && QUrl(QStringLiteral("http://") + trimmed, QUrl::TolerantMode).port() != -1)
        return std::nullopt;
    return match.captured(1).toLower();
}

// Read as it stands, without the "http://" that the program's reading puts
// in front of what it cannot read otherwise. The tolerant reading only
// encodes what a URL may not hold as it is (a blank in the path); it never
// takes one part for another, and refuses a port that is not a number or a
// host that holds what no host may.
bool isAddressAsTyped(const QUrl& asTyped, const QString& scheme)
{
    if (!asTyped.isValid())
        return false;
    const bool needsHost = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    return !needsHost || !asTyped.host().isEmpty();
}

} // namespace

std::optional<RepositoryUrlFault> repositoryUrlFault(const QString& text)
{
    const std::expected<QUrl, RepositoryUrlFault> url = judgedUrl(text);
    return url ? std::nullopt : std::optional(url.error());
}

std::expected<QUrl, RepositoryUrlFault> judgedUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (holdsLoginInItsAddress(trimmed))
        return std::unexpected(RepositoryUrlFault::LoginInAddress);
    // Read once: with a scheme, the program's reading (QUrl::fromUserInput)
    // is this one too.
    if (const std::optional<QString> scheme = namedScheme(trimmed)) {
        const QUrl asTyped(trimmed, QUrl::TolerantMode);
        if (!isAddressAsTyped(asTyped, *scheme))
            return std::unexpected(RepositoryUrlFault::NotAnAddressAsTyped);
        return asTyped;
    }
    const QUrl completed = QUrl::fromUserInput(trimmed);
    if (!completed.isValid())
        return std::unexpected(RepositoryUrlFault::NotAUrl);
    return completed;
}

QString repositoryUrlMend()
{
    return QStringLiteral("a URL is used as it is typed, with a host and no blank in it, a port of digits alone, "
                          "\"[\" closed by \"]\", and each \"@\", \":\", \"/\", \"?\" and \"#\" of a user name "
                          "or password written as \"%40\", \"%3A\", \"%2F\", \"%3F\" and \"%23\"");
}

QString repositoryUrlFaultText(RepositoryUrlFault fault)
{
    return fault == RepositoryUrlFault::LoginInAddress
        ? QStringLiteral("holds a login that cannot be told apart from the address")
        : QStringLiteral("is not a valid address");
}

QString repositoryUrlRefusal(const QString& text, RepositoryUrlFault fault, const QString& outcome)
{
    return QStringLiteral("The repository URL \"%1\" %2; %3")
        .arg(urlTextWithoutLogin(text), repositoryUrlFaultText(fault), outcome);
}

} // namespace zentor::util

#include "winsim/data_location.h"

#include "platform/process_status.h"
#include "platform/trusted_path.h"
#include "winsim/elevation.h"

#include <QDir>
#include <QStandardPaths>

namespace zentor::winsim {

namespace {

QString logFolder(const QString& location)
{
    return QDir(location).filePath(QStringLiteral("logs"));
}

// The location that the platform names for this process; empty when it
// names none.
QString namedLocation()
{
    QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // The user's own location comes first; an elevated run keeps its files machine-wide.
    if (isElevated() && !locations.isEmpty())
        locations.removeFirst();
    return locations.value(0);
}

QString notSafe(const QString& location, const QString& why)
{
    return QStringLiteral("The application data folder \"%1\" is not safe: %2").arg(location, why);
}

// The folder as it lies on disk, or why it may not be used.
std::expected<QString, QString> trustedLocation(const QString& location)
{
    const unsigned user = platform::effectiveUser();
    const auto resolved = platform::resolveFolderChangeableOnlyBy(location, user);
    if (!resolved)
        return std::unexpected(notSafe(location, resolved.error()));
    const auto logs = platform::resolveFolderChangeableOnlyBy(logFolder(*resolved), user);
    if (!logs)
        return std::unexpected(notSafe(location, logs.error()));
    return resolved;
}

} // namespace

std::expected<QString, QString> applicationDataLocation()
{
    const QString location = namedLocation();
    if (location.isEmpty())
        return location;
    return trustedLocation(location);
}

std::expected<QString, QString> usableApplicationDataLocation()
{
    const QString location = namedLocation();
    if (location.isEmpty())
        return location;
    const std::expected<QString, QString> resolved = trustedLocation(location);
    if (!resolved)
        return resolved;
    const auto made = platform::makeFolderChangeableOnlyBy(*resolved, platform::effectiveUser());
    if (made)
        return resolved;
    // Nothing stands there to be read, and nothing can be written there.
    if (made.error().missing)
        return QString();
    return std::unexpected(notSafe(location, made.error().reason));
}

std::expected<void, QString> makeLogFolder(const QString& location)
{
    const auto made = platform::makeFolderChangeableOnlyBy(logFolder(location), platform::effectiveUser());
    if (!made)
        return std::unexpected(made.error().reason);
    return {};
}

} // namespace zentor::winsim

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

// The folder as it lies on disk, or why it may not be used.
std::expected<QString, QString> trustedLocation(const QString& location)
{
    const unsigned user = platform::effectiveUser();
    const auto resolved = platform::resolveFolderChangeableOnlyBy(location, user);
    if (!resolved)
        return resolved;
    const auto logs = platform::resolveFolderChangeableOnlyBy(logFolder(*resolved), user);
    if (!logs)
        return std::unexpected(logs.error());
    return resolved;
}

} // namespace

std::expected<QString, QString> applicationDataLocation()
{
    QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // The user's own location comes first; an elevated run keeps its files machine-wide.
    if (isElevated() && !locations.isEmpty())
        locations.removeFirst();
    const QString location = locations.value(0);
    if (location.isEmpty())
        return location;
    const auto resolved = trustedLocation(location);
    if (!resolved)
        return std::unexpected(QStringLiteral("The application data folder \"%1\" is not safe: %2")
                                   .arg(location, resolved.error()));
    return resolved;
}

std::expected<void, QString> makeLogFolder(const QString& location)
{
    return platform::makeFolderChangeableOnlyBy(logFolder(location), platform::effectiveUser());
}

} // namespace zentor::winsim

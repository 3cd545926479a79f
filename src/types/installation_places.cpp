#include "types/installation_places.h"

#include "types/own_names.h"

#include <algorithm>

namespace zentor::types {

QString registryFileName()
{
    return QStringLiteral("zentor.registry");
}

QString temporaryFolderName()
{
    return QStringLiteral("tmp");
}

QString movedAsideFolderName()
{
    return QStringLiteral("uninstalled");
}

QString foreignMovedAsideFolderName()
{
    return QStringLiteral(".zentor-moved-aside");
}

QString lockFileName()
{
    return QStringLiteral("zentor.lock");
}

QString programCheckLockFileName()
{
    return QStringLiteral("zentor.guard.lock");
}

const QStringList& reservedInstallationEntries()
{
    static const QStringList entries = [] {
        const QString registry = registryFileName();
        const QString readableCopy = registry + readableCopySuffix();
        // Each database file comes with the journal and log that SQLite
        // keeps beside it: the registry, the one a creation builds, the
        // readable copy under way, and the backup and the set-aside registry
        // of a schema change. The readable copy itself has none.
        const QStringList databases{registry, registry + unfinishedFileSuffix(), readableCopy + unfinishedFileSuffix(),
                                    registry + backupSuffix(), setAsideName(registry)};
        QStringList names;
        for (const QString& database : databases) {
            names << database;
            for (const QString& suffix : databaseCompanionSuffixes())
                names << database + suffix;
        }
        return names << readableCopy << lockFileName() << programCheckLockFileName() << temporaryFolderName();
    }();
    return entries;
}

namespace {

// The reserved entry that the path's first part names, if any.
std::optional<QString> reservedEntryOf(const QString& relativePath)
{
    const QString first = relativePath.section(QLatin1Char('/'), 0, 0);
    for (const QString& entry : reservedInstallationEntries()) {
        if (first.compare(entry, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

QString reservedEntryKind(const QString& entry)
{
    if (entry == registryFileName())
        return QStringLiteral("the installation's registry");
    if (entry == registryFileName() + readableCopySuffix())
        return QStringLiteral("the registry's copy that other users read");
    if (entry == lockFileName())
        return QStringLiteral("the installation's lock file");
    if (entry == programCheckLockFileName())
        return QStringLiteral("the lock file of its check of a new version of itself");
    if (entry == temporaryFolderName())
        return QStringLiteral("the installation's temporary folder");
    return QStringLiteral("a file it keeps beside the installation's registry");
}

QString ownName(const QString& name, const QString& kind)
{
    return QStringLiteral("\"%1\" is the package manager's own (%2)").arg(name, kind);
}

} // namespace

bool isReservedInstallationPath(const QString& relativePath)
{
    return reservedEntryOf(relativePath).has_value();
}

std::optional<QString> ownPlaceDescription(const QString& relativePath, bool belowInstallationDirectory)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (belowInstallationDirectory) {
        if (const std::optional<QString> entry = reservedEntryOf(relativePath))
            return ownName(parts.first(), reservedEntryKind(*entry));
    }
    const QString movedAside = foreignMovedAsideFolderName();
    if (parts.first().compare(movedAside, Qt::CaseInsensitive) == 0 ||
        parts.first().startsWith(movedAside + QLatin1Char('-'), Qt::CaseInsensitive))
        return ownName(parts.first(), QStringLiteral("the folder where it keeps what it moves aside"));
    const auto temporary = std::find_if(parts.cbegin(), parts.cend(), isOwnTemporaryName);
    if (temporary != parts.cend())
        return ownName(*temporary, QStringLiteral("a name of the form it gives its temporary files"));
    return std::nullopt;
}

bool isOwnPlace(const QString& relativePath, bool belowInstallationDirectory)
{
    return ownPlaceDescription(relativePath, belowInstallationDirectory).has_value();
}

} // namespace zentor::types

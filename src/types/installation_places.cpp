/*
 * Names the program's own entries in an installation directory and decides which paths relative to
 * a package root fall on them. reservedInstallationEntries builds its list once, from these names
 * and the database suffixes of types/own_names. isReservedInstallationPath compares only a path's
 * first part against that list. isOwnPlace adds the moved-aside folders and the temporaries'
 * names, which count under any root.
 */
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
    // Built on first call and kept for the life of the process; the static local is initialised
    // only once, even when threads call it together.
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
        // Each database name is followed by its three companions, e.g. "zentor.registry", then its
        // "-journal", "-wal" and "-shm" names, so five databases give twenty entries before the
        // last four are added.
        for (const QString& database : databases) {
            names << database;
            for (const QString& suffix : databaseCompanionSuffixes())
                names << database + suffix;
        }
        return names << readableCopy << lockFileName() << programCheckLockFileName() << temporaryFolderName();
    }();
    return entries;
}

bool isReservedInstallationPath(const QString& relativePath)
{
    // Only the first part counts: "tmp/x/y" gives "tmp", which matches; a path without "/" is its
    // own first part.
    const QString first = relativePath.section(QLatin1Char('/'), 0, 0);
    for (const QString& entry : reservedInstallationEntries()) {
        if (first.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isOwnPlace(const QString& relativePath, bool belowInstallationDirectory)
{
    if (belowInstallationDirectory && isReservedInstallationPath(relativePath))
        return true;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    // split with empty parts kept never returns an empty list, so first() is valid even for an
    // empty path.
    const QString& top = parts.first();
    const QString movedAside = foreignMovedAsideFolderName();
    // Matches both the shared folder and each installation's "<name>-..." folder, but only as the
    // top part.
    if (top.compare(movedAside, Qt::CaseInsensitive) == 0 ||
        top.startsWith(movedAside + QLatin1Char('-'), Qt::CaseInsensitive))
        return true;
    // A part with a temporary's form at any depth is enough.
    return std::any_of(parts.cbegin(), parts.cend(), isOwnTemporaryName);
}

} // namespace zentor::types

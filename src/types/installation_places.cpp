#include "types/installation_places.h"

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

const QStringList& reservedInstallationEntries()
{
    // The registry's companions are SQLite's rollback journal, and the
    // write-ahead log with its shared-memory index. Its copy that other
    // users read is made under a name of its own beside it.
    static const QStringList entries{
        registryFileName(),
        registryFileName() + QStringLiteral("-journal"),
        registryFileName() + QStringLiteral("-wal"),
        registryFileName() + QStringLiteral("-shm"),
        registryFileName() + QStringLiteral(".readable"),
        registryFileName() + QStringLiteral(".readable.new"),
        lockFileName(),
        temporaryFolderName(),
    };
    return entries;
}

bool isReservedInstallationPath(const QString& relativePath)
{
    const QString first = relativePath.section(QLatin1Char('/'), 0, 0);
    for (const QString& entry : reservedInstallationEntries()) {
        if (first.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace zentor::types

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

QString lockFileName()
{
    return QStringLiteral("zentor.lock");
}

const QStringList& reservedInstallationEntries()
{
    // The registry's companions are SQLite's rollback journal, and the
    // write-ahead log with its shared-memory index.
    static const QStringList entries{
        registryFileName(),
        registryFileName() + QStringLiteral("-journal"),
        registryFileName() + QStringLiteral("-wal"),
        registryFileName() + QStringLiteral("-shm"),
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

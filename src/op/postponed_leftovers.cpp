/*
 * Deletes the temporary directory's postponed folder when the registry can be read and shows no
 * postponed operation. An unreadable registry keeps the folder, and a failed removal is only
 * logged.
 */
#include "op/postponed_leftovers.h"

#include "op/pkg_logging.h"
#include "op/postponed_operation_store.h"
#include "platform/tree_removal.h"

#include <QDir>
#include <QFileInfo>

namespace zentor::op {

QString postponedPackagesFolder(const QString& tempDir)
{
    return QDir(tempDir).absoluteFilePath(QStringLiteral("postponed"));
}

void removeUnplannedPostponedPackages(const registry::PackageRegistry& registry, const QString& tempDir)
{
    const QString folder = postponedPackagesFolder(tempDir);
    // QFileInfo::exists follows links, so a dangling link reads as missing; checking isSymLink
    // still lets such a link be removed.
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
        return;
    const std::expected<bool, QString> postponed = isOperationPostponed(registry);
    if (!postponed) {
        qCWarning(lcPkg) << "Keeping" << folder << "since the postponed operations cannot be read:" << postponed.error();
        return;
    }
    if (*postponed)
        return;
    qCInfo(lcPkg) << "Removing" << folder << "kept for a postponed operation that no longer exists";
    if (const auto removed = platform::removeTree(folder); !removed)
        qCWarning(lcPkg).noquote() << removed.error().message();
}

} // namespace zentor::op

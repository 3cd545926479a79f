/*
 * Cleans up what interrupted runs left behind. removeRunLeftovers clears postponed packages and
 * then working files from the temporary folder. removeMovedAsideLeftovers deletes folders of
 * moved-aside files, except those the installation journal still needs and those holding an
 * installed package's file. It returns those files so that keptPackageFileWarning can tell the
 * user about them.
 */
#include "op/run_leftovers.h"

#include "op/pkg_logging.h"
#include "op/postponed_leftovers.h"
#include "op/working_files.h"
#include "platform/path_on_disk.h"
#include "platform/tree_removal.h"
#include "step/file_mover.h"
#include "step/installation_journal.h"
#include "step/moved_aside_places.h"

#include <QDir>

namespace zentor::op {

void removeRunLeftovers(registry::PackageRegistry& registry, const QString& tempDir)
{
    removeUnplannedPostponedPackages(registry, tempDir);
    removeWorkingFiles(registry, tempDir);
}

MovedAsideFolders movedAsideFoldersToRemove(const registry::PackageRegistry& registry, const QString& installDir,
                                            const QLoggingCategory& category)
{
    MovedAsideFolders folders;
    for (const QString& folder : step::movedAsideFolders(installDir, category)) {
        // A folder that is not there yet holds nothing of a package's.
        if (!FileMover::isOccupied(folder)) {
            folders.removable.append(folder);
            continue;
        }
        const std::optional<std::vector<PackageOnOwnName>> held = firstPackageFilesWhere(
            registry, installDir, category, [&folder](const registry::InstalledFile&, const std::optional<QString>& path) {
                // The registry's path is cleaned before the comparison, so a path with "." or
                // doubled separators still matches its folder.
                return path && platform::isSameOrBelow(QDir::cleanPath(*path), folder);
            });
        // No answer from the registry keeps the folder and lists no files for it.
        if (!held) {
            qCWarning(category).noquote() << "Keeping" << folder << ": which files the installed packages hold there "
                                                                     "cannot be told.";
            continue;
        }
        // For example, a folder with two packages' files stays, and both first files are returned.
        if (held->empty())
            folders.removable.append(folder);
        folders.packagesFiles.insert(folders.packagesFiles.end(), held->cbegin(), held->cend());
    }
    return folders;
}

std::vector<PackageOnOwnName> removeMovedAsideLeftovers(const registry::PackageRegistry& registry,
                                                        const QString& installDir)
{
    const std::optional<QStringList> needed = step::foldersTheJournalMoves(registry, lcPkg());
    // Without the journal's list nothing is removed, and no files are returned to warn about.
    if (!needed)
        return {};
    const MovedAsideFolders folders = movedAsideFoldersToRemove(registry, installDir, lcPkg());
    for (const QString& folder : folders.removable) {
        if (step::touchesAnyOf(folder, *needed))
            continue;
        // Nothing there counts as removed; a link in its place goes as a link.
        if (const auto removed = platform::removeTree(folder); !removed)
            qCWarning(lcPkg).noquote() << removed.error().message();
    }
    return folders.packagesFiles;
}

QString keptPackageFileWarning(const PackageOnOwnName& file)
{
    return QStringLiteral("\"%1\" is not removed with what runs left beside it: the package \"%2\" installed it, "
                          "where the package manager keeps files of its own. Uninstall the package, then run check "
                          "again.")
        .arg(file.path, file.package);
}

} // namespace zentor::op

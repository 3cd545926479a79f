/*
 * Decides whether an installation directory looks like what an interrupted init leaves behind, and
 * builds the warning that says so. unfinishedOrUnreadableFolder lists the folder once and gives
 * the entries to the two tests: holdsNothingOfItsOwn for a folder that holds at most the lock
 * file, and holdsOnlyAnUnfinishedRegistry for one that also holds the registry being built.
 * reportUnfinishedOrUnreadableFolder prints whatever text results and prints nothing when there is
 * none.
 */
#include "op/unfinished_init.h"

#include "io/input_output.h"
#include "op/folder_reading.h"
#include "platform/path_on_disk.h"
#include "registry/package_registry.h"
#include "sql/database_files.h"
#include "types/installation_places.h"
#include "util/known_folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace zentor::op {

bool holdsNothingOfItsOwn(const QStringList& entries)
{
    // An empty list also passes, because all_of is true when there are no entries, so a truly
    // empty folder and one with only the lock file are treated alike.
    return std::all_of(entries.cbegin(), entries.cend(),
                       [](const QString& name) { return name == types::lockFileName(); });
}

bool holdsOnlyAnUnfinishedRegistry(const QString& folder, const QStringList& entries)
{
    // The name of the file being built comes from the registry path this folder would hold, so the
    // test follows whatever unfinishedPath and registryFilePath produce.
    const QString building = registry::PackageRegistry::unfinishedPath(util::registryFilePath(QDir(folder)));
    const QString buildingName = QFileInfo(building).fileName();
    QStringList names{buildingName, types::lockFileName()};
    // The companion files are derived from the path of the file being built, and their bare names
    // join the allowed ones.
    for (const QString& companion : dovrel4::util::companionFiles(building))
        names << QFileInfo(companion).fileName();
    const auto isUnfinished = [&](const QString& name) {
        const QFileInfo entry(QDir(folder).filePath(name));
        // An allowed name that is a directory or a symbolic link makes the whole folder fail the
        // test, so only plain files count as leftovers.
        return names.contains(name) && entry.isFile() && !entry.isSymLink();
    };
    // The file being built must be present; without it, a folder that holds only the lock file
    // would pass all_of and be wrongly called an unfinished registry.
    return entries.contains(buildingName) && std::all_of(entries.cbegin(), entries.cend(), isUnfinished);
}

std::optional<QString> unfinishedOrUnreadableFolder(const QString& installDir)
{
    const QFileInfo folder(installDir);
    // A missing path, a plain file or a link gives no text, so only a real directory is examined.
    if (!folder.isDir() || folder.isSymLink())
        return std::nullopt;
    const std::expected<QStringList, QString> entries = folderEntries(installDir);
    // An unreadable folder returns the listing's own error text, because nothing about its
    // contents can be judged.
    if (!entries)
        return entries.error();
    const QString shown = QDir::toNativeSeparators(folder.absoluteFilePath());
    const bool empty = holdsNothingOfItsOwn(*entries);
    // The current directory is the installation directory of a command that
    // names none: an empty one is most often that, no init's.
    if (empty && platform::pathOnDisk(installDir) == platform::pathOnDisk(QDir::currentPath()))
        return QStringLiteral("\"%1\", the current directory, is empty: it holds no installation. Name the "
                              "installation with --installdir, or run init with "
                              "ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to make one there.")
            .arg(shown);
    QString what;
    if (empty)
        what = QStringLiteral("\"%1\" is empty, as an init cut short leaves it").arg(shown);
    else if (holdsOnlyAnUnfinishedRegistry(installDir, *entries))
        what = QStringLiteral("\"%1\" holds no registry, only the one that an init cut short was making").arg(shown);
    else
        return std::nullopt;
    // Both cases end with the same advice; they differ only in the opening clause held in what.
    return what + QStringLiteral(": remove it and run init again, or run init with "
                                 "ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take it as it is.");
}

void reportUnfinishedOrUnreadableFolder(io::InputOutput& io, const QString& installDir)
{
    if (const std::optional<QString> unfinished = unfinishedOrUnreadableFolder(installDir))
        io.printWarning(*unfinished);
}

} // namespace zentor::op

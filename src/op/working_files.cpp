#include "op/working_files.h"

#include "op/pkg_logging.h"
#include "op/postponed_records.h"
#include "platform/path_on_disk.h"
#include "platform/tree_removal.h"
#include "registry/package_registry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace zentor::op {

namespace {

// What a postponed operation keeps, each as it lies on disk; nothing when
// every working file must stay.
std::optional<QStringList> keptForPostponedOperation(const registry::PackageRegistry& registry)
{
    const auto journal = registry.journalEntries();
    if (!journal) {
        qCWarning(lcPkg) << "Keeping the working files of runs: the installation journal cannot be read:"
                         << journal.error().message;
        return std::nullopt;
    }
    if (!journal->empty()) {
        qCInfo(lcPkg) << "Keeping the working files of runs for the unfinished changes in the installation journal";
        return std::nullopt;
    }
    const auto postponed = registry.postponedPkgToInstallTable().selectChecked(dovrel4::repo::GenericSpecification{});
    if (!postponed) {
        qCWarning(lcPkg) << "Keeping the working files of runs: the postponed operation cannot be read:"
                         << postponed.error().text();
        return std::nullopt;
    }
    QStringList kept;
    for (const PostponedInstallRecord& install : *postponed) {
        for (const QString& path : {install.archivePath, install.unpackedDir}) {
            if (!path.isEmpty())
                kept.append(platform::pathOnDisk(path));
        }
    }
    return kept;
}

// Whether the place is one of the paths, lies in one or holds one.
bool touchesAny(const QString& place, const QStringList& paths)
{
    return std::any_of(paths.cbegin(), paths.cend(), [&place](const QString& path) {
        return platform::isSameOrBelow(place, path) || platform::isSameOrBelow(path, place);
    });
}

// The folders that held the path go while they are left empty, up to the
// temporary folder; a link in a folder's place is none that a run made.
void removeEmptyFoldersAbove(const QString& tempDir, const QString& relative)
{
    for (qsizetype end = relative.lastIndexOf(QLatin1Char('/')); end > 0;
         end = relative.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QString folder = relative.left(end);
        if (QFileInfo(QDir(tempDir).filePath(folder)).isSymLink() ||
            !platform::removeTreeBelow(tempDir, folder, platform::RemovalScope::EmptyFolder))
            return;
    }
}

// Whether nothing that the run made stands at the path any more: removed,
// never made, or out of reach behind what took a folder's place on the way;
// or, for a folder that goes only once empty, one that holds what is not the
// run's.
bool removeEntry(const QString& tempDir, const registry::WorkingFileEntry& entry)
{
    const QString& relative = entry.path;
    // A link in the place of such a folder is none that the run made.
    if (entry.empty_folder_only && QFileInfo(QDir(tempDir).filePath(relative)).isSymLink())
        return true;
    const std::expected<void, platform::RemovalFailure> removed = platform::removeTreeBelow(
        tempDir, relative,
        entry.empty_folder_only ? platform::RemovalScope::EmptyFolder : platform::RemovalScope::Everything);
    if (removed) {
        removeEmptyFoldersAbove(tempDir, relative);
        return true;
    }
    const int code = removed.error().code;
    if (code == ENOTEMPTY && entry.empty_folder_only)
        return true;
    // A link or a file on the way, or a path that would leave the folder.
    if (code == ELOOP || code == ENOTDIR || code == EINVAL) {
        qCWarning(lcPkg).noquote() << "Not removing" << relative << "from" << tempDir << ":"
                                   << removed.error().message();
        return true;
    }
    qCWarning(lcPkg).noquote() << removed.error().message();
    return false;
}

void record(registry::PackageRegistry& registry, const QString& tempDir, const QStringList& paths,
            bool emptyFolderOnly)
{
    const QDir folder(tempDir);
    std::vector<registry::WorkingFileEntry> entries;
    for (const QString& path : paths) {
        const QString relative = QDir::cleanPath(folder.relativeFilePath(path));
        if (relative == QLatin1String(".") || relative == QLatin1String("..") ||
            relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)) {
            qCWarning(lcPkg) << "Not writing down" << path << ", which lies outside the temporary folder" << tempDir;
            continue;
        }
        entries.push_back({.temporary_folder = tempDir, .path = relative, .empty_folder_only = emptyFolderOnly});
    }
    if (entries.empty())
        return;
    if (const std::optional<registry::err::Error> failure = registry.addWorkingFiles(entries))
        qCWarning(lcPkg).noquote() << "A kill would leave the run's files in" << tempDir << ":" << failure->message;
}

} // namespace

void recordWorkingFiles(registry::PackageRegistry& registry, const QString& tempDir, const QStringList& paths)
{
    record(registry, tempDir, paths, false);
}

void recordWorkingFolders(registry::PackageRegistry& registry, const QString& tempDir, const QStringList& folders)
{
    record(registry, tempDir, folders, true);
}

void removeWorkingFiles(registry::PackageRegistry& registry, const QString& tempDir)
{
    const auto entries = registry.workingFiles();
    if (!entries) {
        qCWarning(lcPkg).noquote() << entries.error().message;
        return;
    }
    if (entries->empty())
        return;
    const std::optional<QStringList> kept = keptForPostponedOperation(registry);
    if (!kept)
        return;
    const QString folder = platform::pathOnDisk(tempDir);
    std::vector<registry::WorkingFileEntry> here;
    for (const registry::WorkingFileEntry& entry : *entries) {
        if (platform::pathOnDisk(entry.temporary_folder) == folder &&
            !touchesAny(folder + QLatin1Char('/') + QDir::cleanPath(entry.path), *kept))
            here.push_back(entry);
    }
    // The folders that go once empty, after what the run put in them.
    std::stable_partition(here.begin(), here.end(),
                          [](const registry::WorkingFileEntry& entry) { return !entry.empty_folder_only; });
    std::vector<int> gone;
    for (const registry::WorkingFileEntry& entry : here) {
        if (removeEntry(tempDir, entry))
            gone.push_back(entry.entry_id);
    }
    if (gone.empty())
        return;
    if (const std::optional<registry::err::Error> failure = registry.deleteWorkingFiles(gone))
        qCWarning(lcPkg).noquote() << failure->message;
}

} // namespace zentor::op

#include "op/working_files.h"

#include "op/pkg_logging.h"
#include "op/postponed_records.h"
#include "platform/file_identity.h"
#include "platform/path_on_disk.h"
#include "platform/path_steps.h"
#include "platform/process_status.h"
#include "platform/tree_removal.h"
#include "platform/trusted_path.h"
#include "registry/package_registry.h"
#include "util/url_credentials.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <map>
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

// The folder that a temporary folder's path leads to on disk, and which
// folder that is: a folder that has gone and another made at its path, or a
// link put there, have the path but not the identity.
struct FolderOnDisk {
    QString path;
    std::optional<platform::FileIdentity> identity;
};

FolderOnDisk folderOnDisk(const QString& tempDir)
{
    const QString path = platform::pathOnDisk(tempDir);
    return {path, platform::fileIdentity(path)};
}

// Where a row stands against the temporary folder of this run.
enum class RowPlace {
    Here,
    // Written by a program that did not write the folder's identity down,
    // with the path of the folder that lies here now.
    HereByPathAlone,
    // Written for a folder that has gone from this folder's path: nothing
    // that run made can stand here.
    FolderGone,
    Elsewhere,
};

RowPlace placeOf(const registry::WorkingFileEntry& entry, const FolderOnDisk& folder)
{
    const bool atPath = platform::pathOnDisk(entry.temporary_folder) == folder.path;
    const std::optional<platform::FileIdentity> written =
        entry.temporary_folder_identity ? platform::fileIdentityFromText(*entry.temporary_folder_identity)
                                        : std::nullopt;
    if (!written)
        return atPath ? RowPlace::HereByPathAlone : RowPlace::Elsewhere;
    if (written == folder.identity)
        return RowPlace::Here;
    return atPath ? RowPlace::FolderGone : RowPlace::Elsewhere;
}

// The steps of the row's path when it names a place below its folder
// plainly; none for any other row, whose place is left alone and which is
// said once and forgotten. A NUL in its folder's path, which would end the
// name that the system is given, makes the row none of a folder either.
std::optional<platform::PathSteps> plainSteps(const registry::WorkingFileEntry& entry)
{
    std::optional<platform::PathSteps> steps = platform::plainStepsOf(entry.path);
    if (!steps || entry.temporary_folder.contains(QChar(0))) {
        qCWarning(lcPkg).noquote()
            << QStringLiteral("Leaving \"%1\", written down as working file %2 of the temporary folder \"%3\": "
                              "it names no plain place below that folder")
                   .arg(platform::withControlsEscaped(entry.path), QString::number(entry.entry_id),
                        platform::withControlsEscaped(entry.temporary_folder));
        return std::nullopt;
    }
    return steps;
}

// Whether a row that names its folder by its path alone may be taken for
// this folder's: only where nobody else could have led the path here, with
// no link on it and no folder that another user may write (one that
// everyone may write passes when it is sticky, as /tmp is). Otherwise its
// folder may have gone and another user put a link at its path to a folder
// of root's that holds files at the row's path: the row is said once and
// forgotten. The rows of one clean-up lead to one folder, mostly by one path:
// each path is judged once, on its first row, as judging reads every folder
// from "/" down to it.
class ByPathJudgements {
public:
    bool isOnlyOurs(const registry::WorkingFileEntry& entry)
    {
        const QString path = QDir::cleanPath(entry.temporary_folder);
        auto judged = judgedPaths.find(path);
        if (judged == judgedPaths.end())
            judged = judgedPaths.emplace(path, platform::checkChangeableOnlyBy(path, platform::effectiveUser())).first;
        if (judged->second)
            return true;
        qCWarning(lcPkg).noquote()
            << QStringLiteral("Forgetting \"%1\", written down as working file %2 of the temporary folder \"%3\" "
                              "without that folder's identity: its path is not one that only this user can change "
                              "(%4)")
                   .arg(platform::withControlsEscaped(entry.path), QString::number(entry.entry_id),
                        platform::withControlsEscaped(entry.temporary_folder),
                        platform::withControlsEscaped(judged->second.error()));
        return false;
    }

private:
    std::map<QString, std::expected<void, QString>> judgedPaths;
};

// The folders that held the place go while they are left empty, up to the
// temporary folder; a link or a file in a folder's place is none that a run
// made, and stays.
void removeEmptyFoldersAbove(const QString& tempDir, const platform::PathSteps& steps)
{
    for (qsizetype depth = steps.size() - 1; depth > 0; --depth) {
        if (!platform::removeTreeBelow(tempDir, steps.mid(0, depth), platform::RemovalScope::EmptyFolderOnly))
            return;
    }
}

// Whether nothing that the run made stands at the place any more: removed,
// never made, or out of reach behind what took a folder's place on the way;
// or, for a folder that goes only once empty, one that holds what is not the
// run's, or a link or file in its place.
bool removeEntry(const QString& tempDir, const registry::WorkingFileEntry& entry, const platform::PathSteps& steps)
{
    const std::expected<void, platform::RemovalFailure> removed = platform::removeTreeBelow(
        tempDir, steps,
        entry.empty_folder_only ? platform::RemovalScope::EmptyFolderOnly : platform::RemovalScope::Everything);
    if (removed) {
        removeEmptyFoldersAbove(tempDir, steps);
        return true;
    }
    const int code = removed.error().code;
    if (entry.empty_folder_only && (code == ENOTEMPTY || code == ENOTDIR))
        return true;
    // A link or a file on the way.
    if (code == ELOOP || code == ENOTDIR) {
        qCWarning(lcPkg).noquote() << "Not removing" << util::pathForLog(entry.path) << "from" << util::pathForLog(tempDir) << ":"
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
    const std::optional<platform::FileIdentity> identity = folderOnDisk(tempDir).identity;
    std::vector<registry::WorkingFileEntry> entries;
    for (const QString& path : paths) {
        const QString relative = QDir::cleanPath(folder.relativeFilePath(path));
        if (!platform::plainStepsOf(relative)) {
            qCWarning(lcPkg) << "Not writing down" << path << ", which names no plain place below the temporary folder"
                             << tempDir;
            continue;
        }
        entries.push_back({.temporary_folder = tempDir,
                           .temporary_folder_identity = identity ? std::optional(platform::toText(*identity))
                                                                 : std::nullopt,
                           .path = relative,
                           .empty_folder_only = emptyFolderOnly});
    }
    if (entries.empty())
        return;
    if (const std::optional<registry::err::Error> failure = registry.addWorkingFiles(entries))
        qCWarning(lcPkg).noquote() << "A kill would leave the run's files in" << util::pathForLog(tempDir) << ":"
                                   << failure->message;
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
    const FolderOnDisk folder = folderOnDisk(tempDir);
    ByPathJudgements byPath;
    std::vector<int> gone;
    std::vector<std::pair<registry::WorkingFileEntry, platform::PathSteps>> here;
    for (const registry::WorkingFileEntry& entry : *entries) {
        const std::optional<platform::PathSteps> steps = plainSteps(entry);
        if (!steps) {
            gone.push_back(entry.entry_id);
            continue;
        }
        switch (placeOf(entry, folder)) {
        case RowPlace::HereByPathAlone:
            if (!byPath.isOnlyOurs(entry)) {
                gone.push_back(entry.entry_id);
                break;
            }
            [[fallthrough]];
        case RowPlace::Here:
            if (!touchesAny(folder.path + QLatin1Char('/') + entry.path, *kept))
                here.emplace_back(entry, *steps);
            break;
        case RowPlace::FolderGone:
            qCInfo(lcPkg) << "Forgetting" << entry.path << ", written down for a folder that is no longer at"
                          << entry.temporary_folder;
            gone.push_back(entry.entry_id);
            break;
        case RowPlace::Elsewhere:
            break;
        }
    }
    // The folders that go once empty, after what the run put in them.
    std::stable_partition(here.begin(), here.end(), [](const auto& entry) { return !entry.first.empty_folder_only; });
    for (const auto& [entry, steps] : here) {
        if (removeEntry(tempDir, entry, steps))
            gone.push_back(entry.entry_id);
    }
    if (gone.empty())
        return;
    if (const std::optional<registry::err::Error> failure = registry.deleteWorkingFiles(gone))
        qCWarning(lcPkg).noquote() << failure->message;
}

} // namespace zentor::op

#include "step/cleanup_step.h"

#include "platform/file_rights.h"
#include "platform/folder_entries.h"
#include "platform/stop_point.h"
#include "platform/system_error.h"
#include "platform/tree_removal.h"
#include "step/installation_journal.h"
#include "step/step_fatal.h"
#include "types/installation_places.h"
#include "util/url_credentials.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <unistd.h>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(cleanupLog, "zentor.step.clean", QtInfoMsg)

bool isFolder(const QFileInfo& entry)
{
    return entry.isDir() && !entry.isSymLink();
}

// A folder, or an entry of one, that could not be looked at, with the
// system's words.
struct Unread {
    QString path;
    QString cause;
};

// The entries of the folder, each looked at, from a listing that succeeded:
// what a folder that cannot be read holds is not known, nor what an entry
// is that cannot be looked at (below a path longer than the system takes).
std::expected<QFileInfoList, Unread> entriesOf(const QString& folder)
{
    const std::expected<QList<QByteArray>, int> names = platform::entryNames(folder);
    if (!names)
        return std::unexpected(Unread{folder, platform::systemErrorText(names.error())});
    QFileInfoList entries;
    for (const QByteArray& name : *names) {
        QFileInfo entry(QDir(folder).filePath(QFile::decodeName(name)));
        if (!entry.exists() && !entry.isSymLink()) {
            const std::expected<void, int> look = platform::checkEffectiveAccess(entry.filePath(), F_OK);
            // Gone since the listing: nothing stands in the way there.
            if (!look && look.error() == ENOENT)
                continue;
            if (!look)
                return std::unexpected(Unread{entry.filePath(), platform::systemErrorText(look.error())});
            entry.refresh();
        }
        entries.append(entry);
    }
    return entries;
}

const QString otherFiles = QStringLiteral("holds other files");

// Why the installation directory stays where it or something in it cannot
// be looked at, as the warning goes on after its name.
QString unreadReason(const QString& directory, const Unread& unread)
{
    if (unread.path == directory)
        return QStringLiteral("cannot be read: ") + unread.cause;
    return QStringLiteral("holds \"%1\", which cannot be read: %2")
        .arg(QDir::toNativeSeparators(unread.path), unread.cause);
}

// Why the folder of the installation directory is not folders alone all the
// way down, as the empty ones that packages leave are: it holds something
// else, or something in it cannot be looked at.
std::optional<QString> notOnlyFolders(const QString& directory, const QString& folder)
{
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const std::expected<QFileInfoList, Unread> entries = entriesOf(pending.takeLast());
        if (!entries)
            return unreadReason(directory, entries.error());
        for (const QFileInfo& entry : *entries) {
            if (!isFolder(entry))
                return otherFiles;
            pending.append(entry.absoluteFilePath());
        }
    }
    return std::nullopt;
}

} // namespace

CleanupStep::CleanupStep(registry::PackageRegistry* registry) : registry(registry) {}

void CleanupStep::scheduleRemoveDir(const QDir& dir)
{
    if (dir.isRelative())
        fatalInCategory(cleanupLog(), "Directory path is not absolute.");
    dirs.append(dir);
    qCDebug(cleanupLog) << "Scheduled to remove dir" << util::pathForLog(dir.absolutePath());
}

void CleanupStep::scheduleRemoveFile(const QString& path)
{
    if (QDir::isRelativePath(path))
        fatalInCategory(cleanupLog(), "File path is not absolute.");
    files.append(path);
    qCDebug(cleanupLog) << "Scheduled to remove file" << path;
}

void CleanupStep::setInstallDir(const QDir& dir)
{
    installDir = dir;
}

void CleanupStep::abort()
{
    qCDebug(cleanupLog) << "Abort is not supported.";
}

bool CleanupStep::isWorking() const
{
    return false;
}

void CleanupStep::start()
{
    const std::optional<QStringList> needed =
        registry ? foldersTheJournalMoves(*registry, cleanupLog()) : std::optional(QStringList{});
    const auto kept = [&needed](const QString& path) {
        if (needed && !touchesAnyOf(path, *needed))
            return false;
        qCWarning(cleanupLog) << "Keeping" << path << "for an unfinished change in the installation journal";
        return true;
    };
    for (const QString& path : std::as_const(files)) {
        if (kept(path))
            continue;
        qCDebug(cleanupLog) << "Removing file" << path;
        QFile::remove(path);
        platform::stopPoint("temporary-removed");
    }
    for (auto dir = dirs.crbegin(); dir != dirs.crend(); ++dir) {
        if (kept(dir->absolutePath()))
            continue;
        qCDebug(cleanupLog) << "Removing dir" << dir->absolutePath();
        removeDirectory(dir->absolutePath());
        platform::stopPoint("temporary-removed");
    }
    files.clear();
    dirs.clear();

    if (installDir && installDir->exists() && !kept(installDir->absolutePath()) && noPackageInstalled())
        removeInstallDir();
    emit finished(true);
}

void CleanupStep::removeInstallDir()
{
    // What a user keeps there is no temporary file of ours, and what a
    // folder that cannot be read holds is not known.
    if (const std::optional<QString> reason = reasonToKeep(installDir->absolutePath())) {
        const QString text = QStringLiteral("Installation directory %1 %2; it was kept.")
                                 .arg(QDir::toNativeSeparators(installDir->absolutePath()), *reason);
        // The operation shows the warning; the log keeps it once.
        qCInfo(cleanupLog).noquote() << text;
        emit warning(text);
        return;
    }
    const bool removed = removeDirectory(installDir->absolutePath());
    qCDebug(cleanupLog) << "Removing install dir" << util::pathForLog(installDir->path()) << removed;
}

std::optional<QString> CleanupStep::reasonToKeep(const QString& directory)
{
    const std::expected<QFileInfoList, Unread> entries = entriesOf(directory);
    if (!entries)
        return unreadReason(directory, entries.error());
    for (const QFileInfo& entry : *entries) {
        // The temporary folder holds only what runs left; the registry and
        // its journal files are plain files.
        const bool temporaryFolder = entry.fileName() == types::temporaryFolderName();
        const bool ownFolder = temporaryFolder && isFolder(entry);
        const bool ownFile = !temporaryFolder && types::reservedInstallationEntries().contains(entry.fileName()) &&
                             entry.isFile() && !entry.isSymLink();
        if (ownFolder || ownFile)
            continue;
        if (!isFolder(entry))
            return otherFiles;
        if (const std::optional<QString> reason = notOnlyFolders(directory, entry.absoluteFilePath()))
            return reason;
    }
    return std::nullopt;
}

// A link in the folder goes as a link: what it points to may be anything.
bool CleanupStep::removeDirectory(const QString& path)
{
    const auto removed = platform::removeTree(path);
    if (!removed)
        qCWarning(cleanupLog).noquote() << removed.error().message();
    return removed.has_value();
}

bool CleanupStep::noPackageInstalled() const
{
    if (!registry)
        return false;
    // A lookup that fails must not read as "nothing installed": the
    // directory would go with the files of every installed package.
    const std::expected<bool, registry::err::Error> installed =
        registry->hasPackages(registry::PackageFilter::Installed);
    if (!installed) {
        qCWarning(cleanupLog) << "Failed to look up installed packages:" << installed.error().message;
        return false;
    }
    return !*installed;
}

} // namespace zentor::step

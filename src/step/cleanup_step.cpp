#include "step/cleanup_step.h"

#include "platform/stop_point.h"
#include "platform/tree_removal.h"
#include "step/installation_journal.h"
#include "step/step_fatal.h"
#include "types/installation_places.h"
#include "util/url_credentials.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(cleanupLog, "zentor.step.clean", QtInfoMsg)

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
    // What a user keeps there is no temporary file of ours.
    if (!holdsOnlyOwnFiles(installDir->absolutePath())) {
        const QString text = QStringLiteral("Installation directory %1 holds other files; it was kept.")
                                 .arg(QDir::toNativeSeparators(installDir->absolutePath()));
        // The operation shows the warning; the log keeps it once.
        qCInfo(cleanupLog).noquote() << text;
        emit warning(text);
        return;
    }
    const bool removed = removeDirectory(installDir->absolutePath());
    qCDebug(cleanupLog) << "Removing install dir" << util::pathForLog(installDir->path()) << removed;
}

bool CleanupStep::holdsOnlyOwnFiles(const QString& directory)
{
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const auto isFolder = [](const QFileInfo& entry) { return entry.isDir() && !entry.isSymLink(); };
    // Folders only, all the way down: the empty ones packages left.
    const auto holdsOnlyFolders = [&](const QString& folder) {
        QDirIterator below(folder, everything, QDirIterator::Subdirectories);
        while (below.hasNext()) {
            below.next();
            if (!isFolder(below.fileInfo()))
                return false;
        }
        return true;
    };
    const QFileInfoList entries = QDir(directory).entryInfoList(everything);
    for (const QFileInfo& entry : entries) {
        // The temporary folder holds only what runs left; the registry and
        // its journal files are plain files.
        const bool temporaryFolder = entry.fileName() == types::temporaryFolderName();
        const bool ownFolder = temporaryFolder && isFolder(entry);
        const bool ownFile = !temporaryFolder && types::reservedInstallationEntries().contains(entry.fileName()) &&
                             entry.isFile() && !entry.isSymLink();
        if (ownFolder || ownFile)
            continue;
        if (!isFolder(entry) || !holdsOnlyFolders(entry.absoluteFilePath()))
            return false;
    }
    return true;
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

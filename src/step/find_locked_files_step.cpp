#include "step/find_locked_files_step.h"

#include "registry/package_registry.h"
#include "step/directory_roots.h"
#include "step/place_check.h"
#include "types/package_enums.h"
#include "util/file_list.h"
#include "util/locked_files_detector.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSet>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(lcLockFiles, "zentor.step.lockfiles", QtInfoMsg)

// Adds the paths of the files of the installed package that the place check
// allows; false when the package is not installed exactly once, has no
// record, or a file's root directory cannot be found.
bool collectInstalledFiles(const PackageName& name, DirectoryRoots& roots, PlaceCheck& places,
                           const registry::PackageSnapshot& installed, QSet<QString>& paths)
{
    const std::vector<int> ids = installed.findPackageIds(name, registry::PackageFilter::Installed);
    if (ids.size() != 1) {
        qCWarning(lcLockFiles) << "Incorrect number of packages found:" << name << ids.size();
        return false;
    }
    const std::optional<registry::InstalledPackage> package = installed.loadInstalledPackage(ids.front());
    if (!package) {
        qCWarning(lcLockFiles) << "Package doesn't have registry info:" << name;
        return false;
    }
    bool complete = true;
    for (const registry::InstalledFile& file : package->files) {
        const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
        if (!root) {
            complete = false;
            continue;
        }
        const QString path = root->absoluteFilePath(file.subpath);
        if (places.allows(root->absolutePath(), path))
            paths.insert(path);
    }
    return complete;
}

// Adds where the files below the unpacked package's data folder will land,
// as far as the place check allows: each folder there is named after the
// directory key of its target. False
// when a folder's name resolves to no directory: its files are not added,
// rather than looked for relative to the current directory.
bool collectUnpackedTargetFiles(const QString& unpackedDir, DirectoryRoots& roots, PlaceCheck& places,
                                QSet<QString>& paths)
{
    const QDir dataDir(QDir(unpackedDir).filePath(QStringLiteral("data")));
    if (!dataDir.exists()) {
        qCInfo(lcLockFiles) << "Data folder is missing in unpacked package dir" << unpackedDir;
        return true;
    }
    bool complete = true;
    const QFileInfoList keyDirs = dataDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& keyDir : keyDirs) {
        const std::optional<QDir> root = roots.of(keyDir.fileName());
        if (!root) {
            complete = false;
            continue;
        }
        const QDir source(keyDir.absoluteFilePath());
        for (const QString& file : util::collectFiles(source)) {
            const QString path = root->absoluteFilePath(source.relativeFilePath(file));
            if (places.allows(root->absolutePath(), path))
                paths.insert(path);
        }
    }
    return complete;
}

} // namespace

FindLockedFilesStep::FindLockedFilesStep(QString installDir, registry::PackageRegistry* registry,
                                         util::LockedFilesDetector* detector)
    : installDir(std::move(installDir))
    , registry(registry)
    , detector(detector)
{
    util::registerProcessInfoMetaTypes();
}

void FindLockedFilesStep::abort()
{
    qCDebug(lcLockFiles) << "Abort is not supported.";
}

bool FindLockedFilesStep::isWorking() const
{
    return false;
}

void FindLockedFilesStep::process(QVector<PackageName> installedNames, QStringList unpackedCandidateDirs)
{
    QSet<QString> paths;
    bool success = true;
    // One read of the named installed packages serves every name.
    const registry::PackageSnapshot installed =
        registry->snapshotNamed(QStringList(installedNames.cbegin(), installedNames.cend()),
                                registry::PackageFilter::Installed, {.installations = true, .installedFiles = true});
    DirectoryRoots roots(installDir, lcLockFiles(), winsim::FolderLookUp::AsFound);
    // A path that links lead out of the tree names someone else's file: its
    // holders are no business of ours, and must never be signalled.
    PlaceCheck places(installDir, lcLockFiles());
    for (const PackageName& name : installedNames)
        success = collectInstalledFiles(name, roots, places, installed, paths) && success;
    for (const QString& directory : unpackedCandidateDirs)
        success = collectUnpackedTargetFiles(directory, roots, places, paths) && success;

    if (!detector->setFiles(paths.values())) {
        emit finished(false, {}, false);
        return;
    }
    const std::optional<util::LockedFilesDetector::LockedFilesInfo> holders = detector->getList();
    if (!holders) {
        emit finished(false, {}, false);
        return;
    }
    if (!holders->notLookedFor.isEmpty())
        emit warning(holders->notLookedFor);
    emit finished(success, holders->processes + holders->services, holders->restartRequired);
}

} // namespace zentor::step

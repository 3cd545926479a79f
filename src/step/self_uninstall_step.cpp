#include "step/self_uninstall_step.h"

#include "registry/package_registry.h"
#include "schtasks/schtasks.h"
#include "step/directory_roots.h"
#include "types/package_enums.h"
#include "util/self_identity.h"
#include "version/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(lcSelfUninst, "zentor.step.selfUninst", QtInfoMsg)

constexpr qint64 removalDelaySeconds = 10;
constexpr int atRegistration = 0;

// What stands where a recorded link was and is no link any more: a
// directory goes only when empty.
bool removeReplacedLink(const QDir& root, const QString& subpath)
{
    const QString path = root.absoluteFilePath(subpath);
    if (QFileInfo(path).isDir())
        return QDir(root.absolutePath()).rmdir(subpath);
    return QFile::remove(path);
}

} // namespace

// Judged on disk, every link followed: a link of the remaining version that
// leads to the folder or below it. The remaining version is started through
// its links, so that folder must stay.
std::optional<QString> SelfUninstallStep::linkInto(const registry::InstalledPackage& package,
                                                   const QString& folder) const
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return std::nullopt;
    DirectoryRoots roots(installDir, lcSelfUninst());
    for (const registry::InstalledFile& file : package.files) {
        const std::optional<QDir> root = file.isLink ? roots.of(types::directoryKeyToString(file.rootDirectoryKey))
                                                     : std::nullopt;
        if (!root)
            continue;
        const QString link = root->absoluteFilePath(file.subpath);
        const QString target = QFileInfo(link).canonicalFilePath();
        if (target == canonicalFolder || target.startsWith(canonicalFolder + QLatin1Char('/')))
            return link;
    }
    return std::nullopt;
}

SelfUninstallStep::SelfUninstallStep(QString installDir, registry::PackageRegistry* registry)
    : installDir(std::move(installDir))
    , registry(registry)
    , removedLinks(lcSelfUninst())
{
}

SelfUninstallStep::~SelfUninstallStep() = default;

void SelfUninstallStep::removeSymlinks()
{
    const std::vector<int> ids = registry->findPackageIds(util::selfPackageName(), registry::PackageFilter::Installed);
    if (ids.size() != 1) {
        qCWarning(lcSelfUninst) << "Zentor package is not in the registry";
        emit symlinksRemoved(false);
        return;
    }
    const std::optional<registry::InstalledPackage> package = registry->loadInstalledPackage(ids.front());
    if (!package) {
        qCWarning(lcSelfUninst) << "Failed to get installation info for zentor package";
        emit symlinksRemoved(false);
        return;
    }
    DirectoryRoots roots(installDir, lcSelfUninst());
    for (const registry::InstalledFile& file : package->files) {
        if (!file.isLink)
            continue;
        const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
        if (!root) {
            qCWarning(lcSelfUninst) << "Failed to remove symlink" << file.subpath;
            continue;
        }
        const QString path = root->absoluteFilePath(file.subpath);
        const bool removed = removedLinks.remove(path) || removeReplacedLink(*root, file.subpath);
        qCDebug(lcSelfUninst) << "Removing symlink" << path << removed;
        if (!removed)
            qCWarning(lcSelfUninst) << "Failed to remove symlink" << path;
    }
    emit symlinksRemoved(true);
}

bool SelfUninstallStep::restoreSymlinks() const
{
    return removedLinks.restore();
}

void SelfUninstallStep::uninstallOldVersion(const QString& installedVersion)
{
    const std::vector<int> ids = registry->findPackageIds(util::selfPackageName(), registry::PackageFilter::Installed);
    if (ids.size() != 2) {
        qCWarning(lcSelfUninst) << "Invalid number of package records in registry";
        emit finished(false);
        return;
    }
    const std::optional<registry::InstalledPackage> first = registry->loadInstalledPackage(ids[0]);
    const std::optional<registry::InstalledPackage> second = registry->loadInstalledPackage(ids[1]);
    if (!first || !second) {
        qCWarning(lcSelfUninst) << "Failed to get package info for one of the 'zentor' versions";
        emit finished(false);
        return;
    }
    // Precedence of semantic versions: a pre-release ranks below its release,
    // and numbers compare as numbers. Of equal ones, the second goes.
    const QString& firstText = first->properties.version;
    const QString& secondText = second->properties.version;
    const std::optional<version::Version> firstVersion = version::try_parse(firstText.toStdString());
    const std::optional<version::Version> secondVersion = version::try_parse(secondText.toStdString());
    if (!firstVersion || !secondVersion) {
        qCWarning(lcSelfUninst) << "Cannot tell the old 'zentor' version, not a semantic version:"
                                << (firstVersion ? secondText : firstText);
        emit finished(false);
        return;
    }
    const bool firstIsOlder = *firstVersion < *secondVersion;
    const int oldId = firstIsOlder ? ids[0] : ids[1];
    const QString& oldVersion = firstIsOlder ? firstText : secondText;
    const QString& remainingVersion = firstIsOlder ? secondText : firstText;
    const registry::InstalledPackage& remaining = firstIsOlder ? *second : *first;
    if (remainingVersion != installedVersion) {
        qCWarning(lcSelfUninst) << "The 'zentor' version just installed," << installedVersion
                                << ", is not newer than" << remainingVersion << "; keeping both";
        emit finished(false);
        return;
    }
    const QString folderName = util::selfPackageName() + QLatin1Char('-') + oldVersion;
    const QFileInfo folder(QDir(installDir), folderName);
    if (const std::optional<QString> link = linkInto(remaining, folder.absoluteFilePath())) {
        qCWarning(lcSelfUninst) << "The old 'zentor' folder" << folder.filePath() << "is where the link" << *link
                                << "of the remaining version leads; keeping both";
        emit finished(false);
        return;
    }

    if (const std::optional<registry::err::Error> error = registry->deletePackage(oldId)) {
        qCWarning(lcSelfUninst) << "Failed to unregster old 'zentor' package from repository, error ="
                                << registry::err::errorCodeName(error->code) << "(" << error->message << ")";
        emit finished(false);
        return;
    }

    // Only the old version's own folder, a direct child of the installation
    // directory, ever goes; not the one the remaining version shares with it
    // (equal version texts), and nothing when it is missing.
    if (oldVersion == remainingVersion) {
        qCWarning(lcSelfUninst) << "The old 'zentor' folder is the remaining version's, not removing"
                                << folder.filePath();
        emit finished(true);
        return;
    }
    if (!folder.isDir()) {
        qCWarning(lcSelfUninst) << "The old 'zentor' folder does not exist, nothing to remove:" << folder.filePath();
        emit finished(true);
        return;
    }
    qCDebug(lcSelfUninst) << "Scheduling removal of the old zentor folder";
    if (!common::schtasks::scheduleDirectoryRemoval(QStringLiteral("Zentor"), QDir(folder.filePath()), true,
                                                    atRegistration, removalDelaySeconds)) {
        qCWarning(lcSelfUninst) << "Failed to schedule deletion of the old 'zentor' directory";
        emit finished(false);
        return;
    }
    emit finished(true);
}

} // namespace zentor::step

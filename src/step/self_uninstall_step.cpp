#include "step/self_uninstall_step.h"

#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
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

SelfUninstallStep::SelfUninstallStep(QString installDir, registry::PackageRegistry* registry)
    : installDir(std::move(installDir))
    , registry(registry)
    , removedLinks(lcSelfUninst())
{
}

SelfUninstallStep::~SelfUninstallStep() = default;

std::optional<QString> SelfUninstallStep::completeRetirement(registry::PackageRegistry& registry,
                                                             const Retirement& retirement)
{
    const std::vector<int> ids = registry.findPackageIds(util::selfPackageName(), registry::PackageFilter::Installed);
    std::vector<int> retired;
    for (const int id : ids) {
        const std::optional<types::PackageProperties> package = registry.loadPackage(id);
        if (package && package->version == retirement.version)
            retired.push_back(id);
    }
    // Only while the version that replaced it is registered.
    if (!retired.empty() && retired.size() < ids.size()) {
        for (const int id : retired) {
            if (const std::optional<registry::err::Error> failure = registry.deletePackage(id))
                return QStringLiteral("cannot unregister %1 %2: %3")
                    .arg(util::selfPackageName(), retirement.version, failure->message);
        }
        retired.clear();
    }
    if (!retired.empty() || !QFileInfo(retirement.folder).isDir())
        return std::nullopt;
    if (!common::schtasks::scheduleDirectoryRemoval(QStringLiteral("Zentor"), QDir(retirement.folder), true,
                                                    atRegistration, removalDelaySeconds))
        return QStringLiteral("cannot schedule the removal of \"%1\"").arg(QDir::toNativeSeparators(retirement.folder));
    return std::nullopt;
}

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
    // Where each recorded link is: what the journal gets before any goes.
    struct RecordedLink {
        QDir root;
        QString subpath;
    };
    DirectoryRoots roots(installDir, lcSelfUninst());
    QVector<RecordedLink> links;
    ChangeRecord change;
    for (const registry::InstalledFile& file : package->files) {
        if (!file.isLink)
            continue;
        const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
        if (!root) {
            qCWarning(lcSelfUninst) << "Failed to remove symlink" << file.subpath;
            continue;
        }
        links.append({*root, file.subpath});
        const QString path = root->absoluteFilePath(file.subpath);
        if (const std::expected<QString, int> target = platform::readSymbolicLink(path))
            change.linksRemoved.append({path, *target});
    }
    const std::expected<int, QString> entry = journal.get().record(util::selfPackageName(), change);
    if (!entry) {
        qCWarning(lcSelfUninst) << "Not removing the links: the installation journal could not be written.";
        emit symlinksRemoved(false);
        return;
    }
    linksEntry = *entry;
    const QString& version = package->properties.version;
    journal.get().setRetirement(util::selfPackageName(),
                            {version, QDir(installDir).absoluteFilePath(util::selfPackageName() + QLatin1Char('-') +
                                                                        version)});
    for (const RecordedLink& link : std::as_const(links)) {
        const QString path = link.root.absoluteFilePath(link.subpath);
        const bool removed = removedLinks.remove(path) || removeReplacedLink(link.root, link.subpath);
        qCDebug(lcSelfUninst) << "Removing symlink" << path << removed;
        if (!removed)
            qCWarning(lcSelfUninst) << "Failed to remove symlink" << path;
    }
    platform::stopPoint("links-removed");
    emit symlinksRemoved(true);
}

bool SelfUninstallStep::restoreSymlinks()
{
    const bool restored = removedLinks.restore();
    if (restored && linksEntry)
        journal.get().drop(util::selfPackageName(), *std::exchange(linksEntry, std::nullopt));
    return restored;
}

void SelfUninstallStep::setJournal(InstallationJournal* journal)
{
    this->journal.share(journal);
}

void SelfUninstallStep::uninstallOldVersion()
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

    if (const std::optional<registry::err::Error> error = registry->deletePackage(oldId)) {
        qCWarning(lcSelfUninst) << "Failed to unregster old 'zentor' package from repository, error ="
                                << registry::err::errorCodeName(error->code) << "(" << error->message << ")";
        emit finished(false);
        return;
    }

    // Only the old version's own folder, a direct child of the installation
    // directory, ever goes; not the one the remaining version shares with it
    // (equal version texts), and nothing when it is missing.
    const QString folderName = util::selfPackageName() + QLatin1Char('-') + oldVersion;
    const QFileInfo folder(QDir(installDir), folderName);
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
    platform::stopPoint("old-version-retired");
    journal.get().finishRetirement(util::selfPackageName());
    emit finished(true);
}

} // namespace zentor::step

/*
 * Retires the earlier of two installed versions of this program during a self-upgrade.
 * handOverSymlinks runs first: it keeps the recorded links that are still links for the new
 * installation. It also records a retirement of that version in the journal, which setJournal must
 * have supplied. uninstallOldVersion runs after the new version is registered and picks the older
 * of the two records, while completeRetirement does the same work from a journal entry an
 * interrupted run left. Both go through retireVersion, which checks the remaining version's links,
 * unregisters the old record and schedules its folder's removal.
 */
#include "step/self_uninstall_step.h"

#include "platform/path_on_disk.h"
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
    // rmdir fails on a directory that is not empty, so contents found there are never touched;
    // anything else is removed as a file.
    const QString path = root.absoluteFilePath(subpath);
    if (QFileInfo(path).isDir())
        return QDir(root.absolutePath()).rmdir(subpath);
    return QFile::remove(path);
}

} // namespace

// Judged on disk, every link followed (a dangling one to where it points): a
// link of the remaining version that leads to the folder or below it. The remaining version is started through
// its links, so that folder must stay.
std::optional<QString> SelfUninstallStep::linkInto(const registry::InstalledPackage& package,
                                                   const QString& folder) const
{
    // A missing folder needs no protecting, so no link is looked at.
    if (!QFileInfo::exists(folder))
        return std::nullopt;
    // AsFound looks roots up without making any, so links below a root missing on disk are
    // skipped.
    DirectoryRoots roots(installDir, lcSelfUninst(), winsim::FolderLookUp::AsFound);
    for (const registry::InstalledFile& file : package.files) {
        // Only link records with a known root are judged; plain files cannot keep the folder in
        // use.
        const std::optional<QDir> root = file.isLink ? roots.of(types::directoryKeyToString(file.rootDirectoryKey))
                                                     : std::nullopt;
        if (!root)
            continue;
        const QString link = root->absoluteFilePath(file.subpath);
        if (platform::leadsInto(link, folder))
            return link;
    }
    return std::nullopt;
}

SelfUninstallStep::SelfUninstallStep(QString installDir, registry::PackageRegistry* registry)
    : installDir(std::move(installDir))
    , registry(registry)
{
}

SelfUninstallStep::~SelfUninstallStep() = default;

std::optional<QString> SelfUninstallStep::completeRetirement(const Retirement& retirement)
{
    // Of the records with the retirement's version, the first is the one retired; every other
    // record, a second one with that version included, goes into others.
    const std::vector<int> ids = registry->findPackageIds(util::selfPackageName(), registry::PackageFilter::Installed);
    std::optional<int> retiredId;
    std::vector<registry::InstalledPackage> others;
    for (const int id : ids) {
        std::optional<registry::InstalledPackage> package = registry->loadInstalledPackage(id);
        if (package && package->properties.version == retirement.version && !retiredId)
            retiredId = id;
        else if (package)
            others.push_back(std::move(*package));
    }
    if (!retiredId) {
        // Unregistered already: only its folder may be left to schedule.
        for (const registry::InstalledPackage& other : others) {
            if (other.properties.version == retirement.version)
                return std::nullopt;
        }
        // Nothing is unregistered here and, with no remaining version given, no link is checked:
        // only a folder that still exists is scheduled for removal.
        return retireVersion(std::nullopt, retirement.version, std::nullopt) == Retired::Failed
                   ? std::optional(QStringLiteral("cannot schedule the removal of \"%1\"")
                                       .arg(QDir::toNativeSeparators(retirement.folder)))
                   : std::nullopt;
    }
    // The same judgment as the run's own: the version that replaced it is the
    // newer, and none of its links leads into the folder that goes.
    const std::optional<version::Version> retiredVersion = version::try_parse(retirement.version.toStdString());
    // Exactly one other record must remain. Example: "1.2.0" goes under "1.10.0", since 2 < 10 as
    // numbers, but stays under "1.2.0-rc.1", which ranks below it.
    const std::optional<version::Version> newerVersion =
        others.size() == 1 ? version::try_parse(others.front().properties.version.toStdString()) : std::nullopt;
    if (!retiredVersion || !newerVersion || !(*retiredVersion < *newerVersion)) {
        qCWarning(lcSelfUninst) << "No newer 'zentor' version replaces" << retirement.version << "; keeping it";
        // Keeping the version is not reported as a failure.
        return std::nullopt;
    }
    if (retireVersion(retiredId, retirement.version, others.front()) == Retired::Failed)
        return QStringLiteral("cannot retire %1 %2").arg(util::selfPackageName(), retirement.version);
    return std::nullopt;
}

SelfUninstallStep::Retired SelfUninstallStep::retireVersion(std::optional<int> oldId, const QString& oldVersion,
                                                            const std::optional<registry::InstalledPackage>& remaining)
{
    // For version "1.2.0" this is the package name followed by "-1.2.0", directly in the
    // installation directory, as handOverSymlinks records it.
    const QString folderName = util::selfPackageName() + QLatin1Char('-') + oldVersion;
    const QFileInfo folder(QDir(installDir), folderName);
    // The link check comes before unregistering, so a folder that must stay keeps its version's
    // record too.
    if (remaining) {
        if (const std::optional<QString> link = linkInto(*remaining, folder.absoluteFilePath())) {
            qCWarning(lcSelfUninst) << "The old 'zentor' folder" << folder.filePath() << "is where the link" << *link
                                    << "of the remaining version leads; keeping both";
            return Retired::KeptBoth;
        }
    }
    // Unregistering comes before scheduling, so if scheduling then fails, a later
    // completeRetirement finds no record of that version and only schedules the folder.
    if (oldId) {
        if (const std::optional<registry::err::Error> error = registry->deletePackage(*oldId)) {
            qCWarning(lcSelfUninst) << "Failed to unregster old 'zentor' package from repository, error ="
                                    << registry::err::errorCodeName(error->code) << "(" << error->message << ")";
            return Retired::Failed;
        }
    }

    // Only the old version's own folder, a direct child of the installation
    // directory, ever goes; not the one the remaining version shares with it
    // (equal version texts), and nothing when it is missing.
    if (remaining && oldVersion == remaining->properties.version) {
        qCWarning(lcSelfUninst) << "The old 'zentor' folder is the remaining version's, not removing"
                                << folder.filePath();
        return Retired::Done;
    }
    // A missing folder is not a failure: there is nothing left to remove.
    if (!folder.isDir()) {
        qCWarning(lcSelfUninst) << "The old 'zentor' folder does not exist, nothing to remove:" << folder.filePath();
        return Retired::Done;
    }
    qCDebug(lcSelfUninst) << "Scheduling removal of the old zentor folder";
    if (!common::schtasks::scheduleDirectoryRemoval(QStringLiteral("Zentor"), QDir(folder.filePath()), true,
                                                    atRegistration, removalDelaySeconds)) {
        qCWarning(lcSelfUninst) << "Failed to schedule deletion of the old 'zentor' directory";
        return Retired::Failed;
    }
    platform::stopPoint("old-version-retired");
    return Retired::Done;
}

void SelfUninstallStep::handOverSymlinks()
{
    const QString& self = util::selfPackageName();
    const std::vector<int> ids = registry->findPackageIds(self, registry::PackageFilter::Installed);
    // The operation tells either failure, with why.
    if (ids.size() != 1) {
        // Exactly one installed record is required; the reason is kept for whyNoLinksHandedOver
        // before the signal reports failure.
        qCInfo(lcSelfUninst) << "Zentor package is not in the registry";
        handOverFailure = ids.empty()
            ? QStringLiteral("%1 is not installed in \"%2\": self-upgrade upgrades the installed package %1.")
                  .arg(self, QDir::toNativeSeparators(installDir))
            : QStringLiteral("The registry holds %1 installed more than once.").arg(self);
        emit symlinksHandedOver(false);
        return;
    }
    const std::optional<registry::InstalledPackage> package = registry->loadInstalledPackage(ids.front());
    if (!package) {
        qCInfo(lcSelfUninst) << "Failed to get installation info for zentor package";
        handOverFailure = QStringLiteral("The registry's record of the installed %1 cannot be read.").arg(self);
        emit symlinksHandedOver(false);
        return;
    }
    DirectoryRoots roots(installDir, lcSelfUninst(), winsim::FolderLookUp::MakeMissing);
    // Cleared so that a repeated call reports only the links found this time.
    handedOver.clear();
    for (const registry::InstalledFile& file : package->files) {
        if (!file.isLink)
            continue;
        const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
        if (!root) {
            qCWarning(lcSelfUninst) << "Failed to remove symlink" << file.subpath;
            continue;
        }
        const QString path = root->absoluteFilePath(file.subpath);
        // A link that still reads as one is handed over with its current target, not removed;
        // anything else standing in its place is cleared so the new version can put its link
        // there.
        if (const std::expected<QString, int> target = platform::readSymbolicLink(path)) {
            qCDebug(lcSelfUninst) << "Handing over symlink" << path;
            handedOver.append({path, *target});
        } else if (QFileInfo::exists(path) && !removeReplacedLink(*root, file.subpath)) {
            qCWarning(lcSelfUninst) << "Failed to remove symlink" << path;
        }
    }
    const QString& version = package->properties.version;
    // The retirement is recorded with the version's folder before success is reported, so the
    // journal names it when the new version's registration commits.
    journal.get().setRetirement(util::selfPackageName(),
                                {version, QDir(installDir).absoluteFilePath(util::selfPackageName() + QLatin1Char('-') +
                                                                            version)});
    platform::stopPoint("links-handed-over");
    emit symlinksHandedOver(true);
}

void SelfUninstallStep::setJournal(InstallationJournal* journal)
{
    this->journal.share(journal);
}

void SelfUninstallStep::uninstallOldVersion(const QString& installedVersion)
{
    // A judgment not to retire the old version ends what the journal keeps
    // for it; a failure to do so leaves it for the next run.
    const auto keepBoth = [this] {
        // Ending the journal entry means no later run retries this retirement; failure is still
        // reported.
        journal.get().finishRetirement(util::selfPackageName());
        emit finished(false);
    };
    const std::vector<int> ids = registry->findPackageIds(util::selfPackageName(), registry::PackageFilter::Installed);
    if (ids.size() != 2) {
        // Zero, one or three records all end here, and the retirement is dropped for good.
        qCWarning(lcSelfUninst) << "Invalid number of package records in registry";
        keepBoth();
        return;
    }
    const std::optional<registry::InstalledPackage> first = registry->loadInstalledPackage(ids[0]);
    const std::optional<registry::InstalledPackage> second = registry->loadInstalledPackage(ids[1]);
    if (!first || !second) {
        qCWarning(lcSelfUninst) << "Failed to get package info for one of the 'zentor' versions";
        keepBoth();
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
        keepBoth();
        return;
    }
    // Equal versions give false, so ids[1] goes; with records "2.0.0" and "1.9.0", ids[1]
    // ("1.9.0") goes and the first remains.
    const bool firstIsOlder = *firstVersion < *secondVersion;
    const int oldId = firstIsOlder ? ids[0] : ids[1];
    const QString& oldVersion = firstIsOlder ? firstText : secondText;
    const registry::InstalledPackage& remaining = firstIsOlder ? *second : *first;
    // Example: installing 1.9.0 beside 2.0.0 leaves 2.0.0 as the remaining record, which differs
    // from 1.9.0, so both stay.
    if (remaining.properties.version != installedVersion) {
        qCWarning(lcSelfUninst) << "The 'zentor' version just installed," << installedVersion
                                << ", is not newer than" << remaining.properties.version << "; keeping both";
        keepBoth();
        return;
    }
    switch (retireVersion(oldId, oldVersion, remaining)) {
    case Retired::KeptBoth:
        keepBoth();
        return;
    case Retired::Failed:
        // Failed leaves the journal entry in place, so completeRetirement can pick the work up in
        // a later run.
        emit finished(false);
        return;
    case Retired::Done:
        break;
    }
    // Only a completed retirement or a decision to keep both ends the journal entry.
    journal.get().finishRetirement(util::selfPackageName());
    emit finished(true);
}

} // namespace zentor::step

#include "op/check_operation.h"

#include "op/journal_recovery.h"
#include "op/registry_absence.h"
#include "op/run_leftovers.h"
#include "step/directory_roots.h"
#include "step/links_on_the_way.h"
#include "types/installation_places.h"
#include "util/known_folders.h"
#include "util/url_credentials.h"
#include "util/working_directories.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <optional>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcCheck, "zentor.chk", QtInfoMsg)

const QString repairModeKey = QStringLiteral("RepairMode");
const QString packagesKey = QStringLiteral("Packages");

// Whether every recorded file of the package exists where its path puts it.
// A file whose root directory cannot be found is missing: resolving it
// against the current directory could find a stranger's file of that name;
// so is one that a link on its way leads elsewhere: the path does not name
// it, and the package's files are not what the registry says.
bool hasAllFiles(const registry::InstalledPackage& package, step::DirectoryRoots& roots, step::LinksOnTheWay& links)
{
    for (const registry::InstalledFile& file : package.files) {
        const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
        if (!root || !QFileInfo::exists(root->absoluteFilePath(file.subpath)))
            return false;
        const step::LinksOnTheWay::Answer link = links.linkAbove(*root, file.subpath);
        if (!link) {
            qCInfo(lcCheck).noquote() << QStringLiteral("The way to the file %1 of %2 cannot be walked: %3")
                                             .arg(file.subpath, package.properties.name, link.error());
            return false;
        }
        if (*link) {
            qCInfo(lcCheck).noquote() << QStringLiteral("The file %1 of %2 lies beyond the link %3")
                                             .arg(file.subpath, package.properties.name, (*link)->absolutePath);
            return false;
        }
    }
    return true;
}

} // namespace

CheckOperation::CheckOperation(QString installDir, QVector<QUrl>, std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir)),
      tempDir(QDir(this->installDir).absoluteFilePath(types::temporaryFolderName())),
      io(std::move(io))
{
}

void CheckOperation::setRegistry(registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void CheckOperation::setTempDir(const QString& tempDir)
{
    this->tempDir = tempDir;
}

void CheckOperation::exec()
{
    checkActionsStep = std::make_unique<step::CheckActionsStep>(registry, installDir);
    connect(checkActionsStep.get(), &step::CheckActionsStep::actionChecked, this, &CheckOperation::onActionChecked);
    connect(checkActionsStep.get(), &step::CheckActionsStep::actionsCheckFinished, this,
            &CheckOperation::onActionsCheckFinished);

    const QString registryFile = util::registryFilePath(QDir(installDir));
    if (!registry) {
        qCWarning(lcCheck) << "Registry is not opened.";
        qCDebug(lcCheck) << "File:" << util::pathForLog(registryFile) << "exists:" << QFileInfo::exists(registryFile);
        reportRegistryAbsence(*io, installDir);
        reportFull();
        return;
    }
    // A user who may not change the installation can neither hold its lock
    // nor put right what runs cut short: the answer comes from what is there,
    // unless a run has left something to put right.
    unchangeable = util::installationChangeRefusal(installDir);
    const bool answered = unchangeable ? refuseChangesLeftOpen(*unchangeable) : putRight();
    if (answered)
        return;

    QVector<PackageName> installed;
    QVector<QString> missingFiles;
    // One read of every installed package: a few queries per package of the
    // registry would make the check quadratic in its size.
    const registry::PackageSnapshot installations =
        registry->snapshotOfInstalled({.installations = true, .installedFiles = true});
    // A read that stopped part way would judge the packages after it by the
    // files read before it, or not at all, and could find nothing to repair:
    // the registry cannot be relied on, as when there is none.
    if (installations.failure()) {
        qCWarning(lcCheck).noquote() << "Registry could not be read:" << *installations.failure();
        reportFull();
        return;
    }
    step::DirectoryRoots roots(installDir, lcCheck(), winsim::FolderLookUp::AsFound);
    step::LinksOnTheWay links;
    for (const int id : installations.packageIds(registry::PackageFilter::Any)) {
        const std::optional<registry::InstalledPackage> package = installations.loadInstalledPackage(id);
        if (!package)
            continue;
        installed.append(PackageName(package->properties.name));
        if (!hasAllFiles(*package, roots, links))
            missingFiles.append(package->properties.name);
    }
    if (!missingFiles.isEmpty()) {
        reportRegular(missingFiles);
        return;
    }
    checkActionsStep->checkActions(installed);
}

bool CheckOperation::putRight()
{
    // A temporary directory that is not there holds nothing to remove: it is
    // neither made nor locked.
    const bool withTempDir = !tempDir.isEmpty() && QFileInfo::exists(tempDir);
    std::expected<std::shared_ptr<InstallationLock>, QString> lock =
        withTempDir ? InstallationLock::acquire(installDir, tempDir, registry) : InstallationLock::acquire(installDir, registry);
    if (!lock) {
        io->printWarning(lock.error());
        emit finished(false);
        return true;
    }
    installationLock = std::move(*lock);
    connect(this, &Operation::finished, this, [this] { installationLock->release(); });
    // What could not be put right (on a full disk too, which the recovery
    // has named) is what needs repair: the answer says so, and the check
    // has done its work.
    if (const Recovery recovery = recoverAndReport(*registry, installDir, tempDir, *io); !recovery.succeeded()) {
        reportRegular(QVector<QString>(recovery.unrecovered.cbegin(), recovery.unrecovered.cend()));
        return true;
    }
    if (withTempDir)
        removeRunLeftovers(*registry, tempDir);
    for (const PackageOnOwnName& file : removeMovedAsideLeftovers(*registry, installDir))
        io->printWarning(keptPackageFileWarning(file));
    return false;
}

bool CheckOperation::refuseChangesLeftOpen(const QString& refusal)
{
    const std::expected<std::vector<registry::JournalEntry>, registry::err::Error> entries =
        registry->journalEntries();
    if (!entries) {
        qCWarning(lcCheck) << "Cannot tell whether a run was cut short:" << entries.error().message;
        reportFull();
        return true;
    }
    // A copy of the registry that a run of its owner has changed since
    // tells neither what that run changes nor whether it is over.
    if (entries->empty() && !registry->isOutdatedCopy())
        return false;
    // A run that changes the installation now, or one cut short: what the
    // check would answer is what its recovery puts right, which takes a user
    // who may change the installation; until then the files are not what the
    // registry says.
    io->printWarning(refusal + QStringLiteral(" A run left changes there open, which only a check that may change "
                                              "the installation puts right."));
    emit finished(false);
    return true;
}

void CheckOperation::onActionChecked(const step::ActionIdentifier& action, bool success)
{
    if (success)
        return;
    qCInfo(lcCheck).noquote() << QStringLiteral("Package %1 has invalid result of action %2")
                                     .arg(action.package, QString::number(action.actionId));
    invalidPackages.insert(action.package);
}

void CheckOperation::onActionsCheckFinished(bool success)
{
    if (!success) {
        qCWarning(lcCheck) << "Failed to check action results for validity.";
        reportFull();
    } else if (!invalidPackages.isEmpty()) {
        reportLight();
    } else {
        reportNone();
    }
}

void CheckOperation::reportNone()
{
    io->printCommentPair(repairModeKey, QStringLiteral("None"));
    emit finished(true);
}

void CheckOperation::tellRepairRefused()
{
    if (unchangeable)
        io->printWarning(*unchangeable + QStringLiteral(" What check found calls for a repair, which only a user who "
                                                        "may change the installation can make."));
}

void CheckOperation::reportLight()
{
    tellRepairRefused();
    io->printCommentPair(repairModeKey, QStringLiteral("Light"));
    io->printCommentPairStringList(packagesKey, QVector<QString>(invalidPackages.cbegin(), invalidPackages.cend()));
    emit finished(true);
}

void CheckOperation::reportRegular(const QVector<QString>& packages)
{
    tellRepairRefused();
    io->printCommentPair(repairModeKey, QStringLiteral("Regular"));
    io->printCommentPairStringList(packagesKey, packages);
    emit finished(true);
}

void CheckOperation::reportFull()
{
    tellRepairRefused();
    io->printCommentPair(repairModeKey, QStringLiteral("Full"));
    io->printCommentPairStringList(packagesKey, {});
    emit finished(true);
}

} // namespace zentor::op

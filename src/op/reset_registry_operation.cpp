/*
 * Runs both reset-registry and init's registry creation. exec checks the folder and looks for the
 * registry file, then lets allowCreate decide: reset replaces an existing registry, and init only
 * creates one where none stands. Only the reset path takes the installation lock, releasing it
 * when finished is emitted. Before creating anything, it refuses when an installed package holds a
 * file where the package manager keeps its own. Each path through exec emits finished once.
 */
#include "op/reset_registry_operation.h"

#include "op/folder_reading.h"
#include "op/full_disk_report.h"
#include "op/packages_on_own_names.h"
#include "op/readable_copy_report.h"
#include "op/unfinished_init.h"
#include "registry/package_registry.h"
#include "util/architecture.h"
#include "util/known_folders.h"
#include "util/url_credentials.h"

#include <QDir>
#include <QLoggingCategory>

#include <optional>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcReset, "zentor.reset", QtInfoMsg)

QString ownArchitectureIfEmpty(QString architecture)
{
    return architecture.isEmpty() ? util::nativeArchitecture() : architecture;
}

// Makes the registry and its readable copy, and lets it go at once: this
// command keeps nothing open. Init's never takes the place of one.
std::optional<registry::err::Error> createRegistry(const QString& path, const QString& architecture,
                                                    bool replacing, io::InputOutput& io, const QString& installDir)
{
    // replacing selects create, used over an existing file; createNew is used where none existed.
    const auto created = replacing ? registry::PackageRegistry::create(path, architecture)
                                   : registry::PackageRegistry::createNew(path, architecture);
    if (!created)
        return created.error();
    // The readable copy is published only after creation succeeds.
    publishReadableCopy(*created, io, installDir);
    return std::nullopt;
}

} // namespace

ResetRegistryOperation::ResetRegistryOperation(QString installDir, QString architecture,
                                               std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir))
    , architecture(ownArchitectureIfEmpty(std::move(architecture)))
    , io(std::move(io))
{
}

void ResetRegistryOperation::setAllowCreate(bool allowCreate)
{
    this->allowCreate = allowCreate;
}

void ResetRegistryOperation::setRegistry(const registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void ResetRegistryOperation::exec()
{
    const std::expected<PathKind, int> folder = lookAt(installDir);
    // A lookup error is reported as an unreadable folder, not as a missing one.
    if (!folder)
        return fail(unreadableFolder(installDir, folder.error()));
    // A missing path and a non-folder are refused alike.
    if (*folder != PathKind::Folder) {
        qCDebug(lcReset) << "Install directory" << util::pathForLog(installDir) << "does not exist.";
        return fail(QStringLiteral("Install directory doesn't exist."));
    }
    const QString registryPath = util::registryFilePath(QDir(installDir));
    const std::expected<PathKind, int> registryFile = lookAt(registryPath);
    // A registry that may be there is not looked for in vain and then made
    // anew over what it holds.
    if (!registryFile)
        return fail(unreadableFolder(installDir, registryFile.error()));
    // Any kind other than Missing, a non-regular file included, counts as an existing registry.
    const bool existed = *registryFile != PathKind::Missing;
    // A reset without a registry only warns and diagnoses the folder; no lock is taken and nothing
    // is made.
    if (!existed && !allowCreate) {
        qCDebug(lcReset) << "Registry" << util::pathForLog(registryPath)
                         << "does not exist and it's disabled to create a new one.";
        io->printWarning(QStringLiteral("Registry file not found. The installation directory must be properly initialized."));
        reportUnfinishedOrUnreadableFolder(*io, installDir);
        emit finished(false);
        return;
    }
    if (existed && allowCreate)
        return fail(QStringLiteral("Failed to init: \"%1\" holds a registry already, which init does not replace: "
                                   "reset-registry replaces it with an empty one.")
                        .arg(QDir::toNativeSeparators(installDir)));
    // Init holds the installation itself, where it needs to; a folder
    // without a registry is refused above, with nothing made in it.
    if (!allowCreate) {
        // The registry pointer may be null, for a run that opened none.
        std::expected<std::shared_ptr<InstallationLock>, QString> lock = InstallationLock::acquire(installDir, registry);
        if (!lock)
            return fail(lock.error());
        installationLock = std::move(*lock);
        // The lock stays held through the member shared_ptr until finished fires.
        connect(this, &Operation::finished, this, [this] { installationLock->release(); });
    }
    // Checked under the lock and before creation, so no file is removed or replaced; with no
    // registry set, nothing is checked.
    if (reportPackagesOnOwnNames()) {
        emit finished(false);
        return;
    }

    if (const std::optional<registry::err::Error> failure =
            createRegistry(registryPath, architecture, existed, *io, installDir)) {
        qCDebug(lcReset).noquote() << "Failed to create new registry:"
                                   << registry::err::errorCodeName(failure->code) << failure->message;
        // The registry's message is extended with a full-disk cause where the disk is full.
        io->printWarning(withFullDiskCause(failure->message, installDir));
        io->printComment(QStringLiteral("Failed to create registry."));
        emit finished(false);
        return;
    }
    io->printComment(existed ? QStringLiteral("Registry reset.") : QStringLiteral("Registry created."));
    emit finished(true);
}

void ResetRegistryOperation::fail(const QString& warning)
{
    io->printWarning(warning);
    emit finished(false);
}

bool ResetRegistryOperation::reportPackagesOnOwnNames()
{
    if (!registry)
        return false;
    // Every match is printed, not only the first, so the user can uninstall them all before trying
    // again.
    const std::vector<PackageOnOwnName> found = packagesOnOwnNames(*registry, installDir, lcReset());
    for (const PackageOnOwnName& each : found)
        io->printWarning(QStringLiteral("The registry is not reset: the package \"%1\" installed \"%2\", where the "
                                        "package manager keeps files of its own. Uninstall the package, then run "
                                        "reset-registry again.")
                             .arg(each.package, each.path));
    return !found.empty();
}

} // namespace zentor::op

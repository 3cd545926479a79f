/*
 * Runs the init command. The install path must be absent or an empty folder, or one holding only
 * what an unfinished init left. The folder is created changeable only by the effective user, its
 * access is restricted, and then a ResetRegistryOperation with creation allowed takes over.
 * Interrupts are held from the start and checked twice: once the folder is ready, and once the
 * registry is made. Every failure goes through fail, which removes the folders this run made. A
 * folder that already stood is locked for the run and released when finished is emitted.
 */
#include "op/init_operation.h"

#include "op/folder_reading.h"
#include "op/unfinished_init.h"
#include "platform/process_status.h"
#include "platform/stop_point.h"
#include "platform/trusted_path.h"
#include "sql/database_files.h"
#include "sql/readable_copy.h"
#include "types/installation_places.h"
#include "util/architecture.h"
#include "util/directory_rights.h"
#include "util/environment_switches.h"
#include "util/known_folders.h"
#include "util/url_credentials.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <csignal>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcInit, "zentor.init", QtInfoMsg)

} // namespace

InitOperation::InitOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io)
    : io(std::move(io))
    , installDir(QDir(installDir).absolutePath())
    , architecture(architecture.isEmpty() ? util::nativeArchitecture() : std::move(architecture))
{
}

void InitOperation::exec()
{
    // Ctrl-C, or a SIGTERM, would end the run wherever it is and leave its
    // folder half made: noted, it ends the run where what the run made can
    // be taken away, as a failure's is.
    interrupts.emplace();
    // Once the run is over, one that comes before the process has ended
    // would kill it after its work is done, or undone: the run ends as it
    // says.
    connect(this, &Operation::finished, this, [this] { interrupts->holdUntilTheProcessEnds(); });
    const bool reuseEmpty = env::reuseEmptyInstallDir();
    const bool keepRights = env::keepInstallDirRights();
    qCDebug(lcInit) << "Initializing in" << util::pathForLog(installDir);

    const QFileInfo path(installDir);
    const bool exists = path.exists();
    // Only an existing path is inspected. No reason means an empty or reusable folder, which the
    // debug line below reports as empty.
    const std::optional<QString> unusable = exists ? unusableExistingFolder() : std::nullopt;
    qCDebug(lcInit) << "Already exists:" << exists;
    qCDebug(lcInit) << "Is dir:" << path.isDir() << "; is empty dir:" << (exists && !unusable);

    const QString existing = QStringLiteral("Failed to init. Root install directory already exists.");
    // Without the reuse switch, any existing path fails. A note is added when the path looks like
    // a cut-short or unreadable init.
    if (exists && !reuseEmpty) {
        const std::optional<QString> cutShort = unfinishedOrUnreadableFolder(installDir);
        return fail(cutShort ? existing + QLatin1Char(' ') + *cutShort : existing);
    }
    // With the switch on, a path that is no folder, holds entries, or cannot be listed still
    // fails.
    if (unusable)
        return fail(*unusable);
    const auto made = platform::makeFolderChangeableOnlyBy(installDir, platform::effectiveUser());
    if (!made) {
        // Even a failed creation may have made some parent folders. Keeping them lets fail remove
        // them.
        madeFolders = made.error().made;
        return fail(QStringLiteral("Failed to init: failed to create the install dir. %1.").arg(made.error().reason));
    }
    madeFolders = *made;
    platform::stopPoint("init-folder-made");
    // Another run can hold only a folder that stood before this one: the
    // registry is made only while no other run changes the installation.
    if (exists) {
        // No registry is passed, since none is open yet, so the lock skips the replacement check.
        std::expected<std::shared_ptr<InstallationLock>, QString> lock = InstallationLock::acquire(installDir, nullptr);
        if (!lock)
            return fail(lock.error());
        installationLock = std::move(*lock);
        connect(this, &Operation::finished, this, [this] { installationLock->release(); });
    }

    const QString programFiles =
        QString::fromStdWString(util::systemDirectoryPath(util::SystemDirectory::ProgramFiles, lcInit()));
    // This is only logged: a path outside Program Files is still allowed. The prefix test is
    // case-sensitive.
    if (!installDir.startsWith(programFiles, Qt::CaseSensitive))
        qCInfo(lcInit) << "Non-standard path used for init operation:" << util::pathForLog(installDir);

    // With keepRights set, an elevated process still restricts the directory. Only an unelevated
    // one skips that step, with a warning.
    if (keepRights && !util::isProcessElevated())
        io->printWarning(QStringLiteral("Initializing as unelevated process: not modified directory access rights."));
    else if (!util::restrictDirectoryAccess(installDir))
        return fail(QStringLiteral("Failed to restrict the installation directory."));
    // First interrupt check. A signal that came before the registry exists ends the run with only
    // the folders to remove.
    if (const std::optional<QString> interrupted = interruption())
        return fail(*interrupted);

    io->printComment(QStringLiteral("Initialized install dir."));

    resetOperation = std::make_unique<ResetRegistryOperation>(installDir, architecture, io);
    // Second check, once the reset has finished. An interrupt during a successful reset removes
    // the registry and then, through fail, the folders. A failed reset removes only the folders.
    connect(resetOperation.get(), &Operation::finished, this, [this](bool successful) {
        const std::optional<QString> interrupted = interruption();
        if (successful && interrupted) {
            removeMadeRegistry();
            return fail(*interrupted);
        }
        if (!successful)
            removeMadeFolders();
        emit finished(successful);
    });
    // Set before exec so that the reset runs with creation allowed at the new path.
    resetOperation->setAllowCreate(true);
    resetOperation->exec();
}

std::optional<QString> InitOperation::unusableExistingFolder() const
{
    const QString notEmpty = QStringLiteral("Failed to init: the install directory is not empty.");
    // A path that is a file rather than a folder gets the same not-empty message.
    if (!QFileInfo(installDir).isDir())
        return notEmpty;
    const std::expected<QStringList, QString> entries = folderEntries(installDir);
    if (!entries)
        return QStringLiteral("Failed to init: ") + entries.error();
    // Hidden entries, and the lock file of the runs, do not count.
    const bool empty = std::all_of(entries->cbegin(), entries->cend(), [](const QString& name) {
        return name.startsWith(QLatin1Char('.')) || name == types::lockFileName();
    });
    // A folder with other entries is still accepted when holdsOnlyAnUnfinishedRegistry accepts
    // them, which lets init run again over one cut short.
    if (empty || holdsOnlyAnUnfinishedRegistry(installDir, *entries))
        return std::nullopt;
    return notEmpty;
}

void InitOperation::fail(const QString& warning)
{
    io->printWarning(warning);
    removeMadeFolders();
    emit finished(false);
}

std::optional<QString> InitOperation::interruption() const
{
    // received() gives the signal number, with 0 meaning none came. Any signal other than SIGTERM
    // is reported as SIGINT.
    switch (interrupts->received()) {
    case 0:
        return std::nullopt;
    case SIGTERM:
        return QStringLiteral("Failed to init: interrupted by SIGTERM.");
    default:
        return QStringLiteral("Failed to init: interrupted by SIGINT.");
    }
}

void InitOperation::removeMadeRegistry()
{
    const QString registryPath = util::registryFilePath(QDir(installDir));
    const QString copy = dovrel4::util::readableCopyPath(registryPath);
    // A missing copy counts as removed. While the copy stays, removing the registry is not tried
    // (short-circuit), and the warning names the copy; otherwise it names the registry.
    const bool copyGone = !QFileInfo(copy).isFile() || QFile::remove(copy);
    if (!copyGone || !dovrel4::util::removeDatabaseFiles(registryPath))
        io->printWarning(QStringLiteral("The registry that init made stays: \"%1\" cannot be removed; remove it "
                                        "before the next init.")
                             .arg(QDir::toNativeSeparators(copyGone ? registryPath : copy)));
}

void InitOperation::removeMadeFolders()
{
    // The error text names what stays and goes into the warning; removal is not retried.
    if (const std::expected<void, QString> removed = madeFolders.remove(); !removed)
        io->printWarning(QStringLiteral("The folder that init made stays: %1; remove it before the next init.")
                             .arg(removed.error()));
}

} // namespace zentor::op

#include "op/init_operation.h"

#include "platform/process_status.h"
#include "platform/stop_point.h"
#include "platform/trusted_path.h"
#include "registry/package_registry.h"
#include "sql/database_files.h"
#include "util/architecture.h"
#include "util/directory_rights.h"
#include "util/environment_switches.h"
#include "util/known_folders.h"
#include "util/url_credentials.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcInit, "zentor.init", QtInfoMsg)

// Whether the folder holds nothing but the registry that an init cut short
// was building, which the next creation of the registry removes first: a
// folder made by init and never given its registry.
bool holdsOnlyAnUnfinishedRegistry(const QString& folder)
{
    const QString building = registry::PackageRegistry::unfinishedPath(util::registryFilePath(QDir(folder)));
    QStringList names{QFileInfo(building).fileName()};
    for (const QString& companion : dovrel4::util::companionFiles(building))
        names << QFileInfo(companion).fileName();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto isUnfinished = [&names](const QFileInfo& entry) {
        return names.contains(entry.fileName()) && entry.isFile() && !entry.isSymLink();
    };
    return QFileInfo(building).isFile() && std::all_of(entries.cbegin(), entries.cend(), isUnfinished);
}

} // namespace

InitOperation::InitOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io)
    : io(std::move(io))
    , installDir(QDir(installDir).absolutePath())
    , architecture(architecture.isEmpty() ? util::nativeArchitecture() : std::move(architecture))
{
}

void InitOperation::exec()
{
    const bool reuseEmpty = env::reuseEmptyInstallDir();
    const bool keepRights = env::keepInstallDirRights();
    qCDebug(lcInit) << "Initializing in" << util::pathForLog(installDir);

    const QFileInfo path(installDir);
    const bool exists = path.exists();
    const bool isDirectory = path.isDir();
    // QDir's default filter leaves hidden and system entries out: a directory
    // that holds only such entries counts as empty.
    const bool unfinished = isDirectory && holdsOnlyAnUnfinishedRegistry(installDir);
    const bool isEmptyDirectory = isDirectory && (QDir(installDir).isEmpty() || unfinished);
    qCDebug(lcInit) << "Already exists:" << exists;
    qCDebug(lcInit) << "Is dir:" << isDirectory << "; is empty dir:" << isEmptyDirectory;

    const QString existing = QStringLiteral("Failed to init. Root install directory already exists.");
    if (exists && !reuseEmpty && unfinished)
        return fail(existing
                    + QStringLiteral(" It holds no registry, only the one that an init cut short was making: remove "
                                     "\"%1\" and run init again.")
                          .arg(QDir::toNativeSeparators(installDir)));
    if (exists && !reuseEmpty)
        return fail(existing);
    if (exists && !isEmptyDirectory)
        return fail(QStringLiteral("Failed to init: the install directory is not empty."));
    const auto made = platform::makeFolderChangeableOnlyBy(installDir, platform::effectiveUser());
    if (!made) {
        madeFolders = made.error().made;
        return fail(QStringLiteral("Failed to init: failed to create the install dir. %1.").arg(made.error().reason));
    }
    madeFolders = *made;
    platform::stopPoint("init-folder-made");

    const QString programFiles =
        QString::fromStdWString(util::systemDirectoryPath(util::SystemDirectory::ProgramFiles, lcInit()));
    if (!installDir.startsWith(programFiles, Qt::CaseSensitive))
        qCInfo(lcInit) << "Non-standard path used for init operation:" << util::pathForLog(installDir);

    if (keepRights && !util::isProcessElevated())
        io->printWarning(QStringLiteral("Initializing as unelevated process: not modified directory access rights."));
    else if (!util::restrictDirectoryAccess(installDir))
        return fail(QStringLiteral("Failed to restrict the installation directory."));

    io->printComment(QStringLiteral("Initialized install dir."));

    resetOperation = std::make_unique<ResetRegistryOperation>(installDir, architecture, io);
    connect(resetOperation.get(), &Operation::finished, this, [this](bool successful) {
        if (!successful)
            removeMadeFolders();
        emit finished(successful);
    });
    resetOperation->setAllowCreate(true);
    resetOperation->exec();
}

void InitOperation::fail(const QString& warning)
{
    io->printWarning(warning);
    removeMadeFolders();
    emit finished(false);
}

void InitOperation::removeMadeFolders()
{
    if (const std::expected<void, QString> removed = madeFolders.remove(); !removed)
        io->printWarning(QStringLiteral("The folder that init made stays: %1; remove it before the next init.")
                             .arg(removed.error()));
}

} // namespace zentor::op

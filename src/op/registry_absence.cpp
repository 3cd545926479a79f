/*
 * Builds the warning that explains why a run has no registry for an installation directory,
 * checking in order the folder itself, an unfinished or unreadable folder, whether the registry
 * file is there, and whether it opens. A failure text that the start-up stores through
 * rememberRegistryOpeningFailure lives in a function-local static and is used only when the system
 * reports nothing wrong with the file. When the disk is full, registryAbsence gives nothing, so
 * reportRegistryAbsence prints nothing.
 */
#include "op/registry_absence.h"

#include "io/input_output.h"
#include "op/folder_reading.h"
#include "op/unfinished_init.h"
#include "platform/file_descriptor.h"
#include "platform/path_on_disk.h"
#include "platform/system_error.h"
#include "sql/database_files.h"
#include "step/free_space.h"
#include "util/known_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>

namespace zentor::op {

namespace {

const QString nameAnInstallation =
    QStringLiteral("Name the installation with --installdir, or make one with init.");

// Empty until rememberRegistryOpeningFailure sets it; a later call replaces the earlier text.
QString& registryOpeningFailure()
{
    static QString failure;
    return failure;
}

// Why the registry file that stands there could not be opened, where the
// system can tell.
QString unreadableRegistry(const QString& registryPath)
{
    // The text names the path that irregularDatabaseFile returns, not necessarily registryPath.
    if (const std::optional<QString> irregular = dovrel4::util::irregularDatabaseFile(registryPath))
        return QStringLiteral(": \"%1\" is not a regular file").arg(QDir::toNativeSeparators(*irregular));
    // The open only tests whether the file can be opened at all; O_NONBLOCK keeps a FIFO or device
    // from stalling the test.
    const platform::FileDescriptor opened(
        ::open(QFile::encodeName(registryPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // errno is read straight after the failed open, before another call can change it; an empty
    // result means the system found nothing wrong.
    if (!opened.isOpen())
        return QStringLiteral(": ") + platform::systemErrorText(errno);
    return {};
}

std::optional<QString> registryAbsence(const QString& installDir)
{
    if (std::optional<QString> noFolder = installationFolderAbsence(installDir))
        return noFolder;
    const QString folder = QDir::toNativeSeparators(QFileInfo(installDir).absoluteFilePath());
    if (const std::optional<QString> unfinished = unfinishedOrUnreadableFolder(installDir))
        return *unfinished;

    const QString registryPath = util::registryFilePath(QDir(installDir));
    const std::expected<PathKind, int> registry = lookAt(registryPath);
    // The folder may be listed and still not be entered.
    if (!registry)
        return unreadableFolder(installDir, registry.error());
    if (*registry == PathKind::Missing) {
        // Compares on-disk identities, so "." or any other path to the working directory gets ",
        // the current directory," in the text.
        const bool current = platform::pathOnDisk(installDir) == platform::pathOnDisk(QDir::currentPath());
        return QStringLiteral("\"%1\"%2 holds no registry: it is no installation. ")
                   .arg(folder, current ? QStringLiteral(", the current directory,") : QString())
               + nameAnInstallation;
    }
    // Disk full with no other cause: no warning, because SQLite needs to write while opening.
    QString why = unreadableRegistry(registryPath);
    // SQLite writes as it opens a registry.
    if (why.isEmpty() && step::noSpaceLeft(installDir))
        return std::nullopt;
    if (why.isEmpty() && !registryOpeningFailure().isEmpty())
        why = QStringLiteral(": ") + registryOpeningFailure();
    // Avoids a doubled full stop: "Registry is corrupted." ends the text as it is, while ":
    // Permission denied" gets one.
    const QString ending = why.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return QStringLiteral("\"%1\" holds a registry that cannot be read%2%3").arg(folder, why, ending);
}

} // namespace

std::optional<QString> installationFolderAbsence(const QString& installDir)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(installDir).absoluteFilePath());
    const std::expected<PathKind, int> found = lookAt(installDir);
    if (!found)
        return unreadableFolder(installDir, found.error());
    if (*found == PathKind::Missing)
        return QStringLiteral("\"%1\" does not exist. ").arg(folder) + nameAnInstallation;
    if (*found == PathKind::Other)
        return QStringLiteral("\"%1\" is not a folder. ").arg(folder) + nameAnInstallation;
    return std::nullopt;
}

bool registryMayStand(const QString& installDir)
{
    const std::expected<PathKind, int> registry = lookAt(util::registryFilePath(QDir(installDir)));
    // A failed look counts as "may stand", like a found file of any kind.
    return !registry || *registry != PathKind::Missing;
}

void rememberRegistryOpeningFailure(const QString& failure)
{
    registryOpeningFailure() = failure;
}

void reportRegistryAbsence(io::InputOutput& io, const QString& installDir)
{
    if (const std::optional<QString> absence = registryAbsence(installDir))
        io.printWarning(*absence);
}

} // namespace zentor::op

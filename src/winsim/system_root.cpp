/*
 * Finds the system root once per process and keeps it under a mutex until it is reset, then turns
 * names of folders directly under that root into paths that are either made or only checked. The
 * look-up prefers ZENTOR_SYSTEM_ROOT, made absolute, over the folder "system" in the usable
 * application data location, and a refused data location yields an empty root with a warning.
 * createSystemRootFolder may make the root, its parents and the named folder, while
 * foundSystemRootFolder only inspects with lstat and never creates anything.
 */
#include "winsim/system_root.h"

#include "platform/file_descriptor.h"
#include "platform/folder_walk.h"
#include "winsim/data_location.h"

#include <QDir>
#include <QFile>
#include <QDebug>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zentor::winsim {

namespace {

std::mutex rootMutex;
// No value means not looked up yet; an empty string inside it is a kept answer of "no root", so a
// failed look-up is not repeated until resetSystemRoot.
std::optional<QString> keptRoot; // guarded by rootMutex

QString lookUpSystemRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("ZENTOR_SYSTEM_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const std::expected<QString, QString> dataDirectory = usableApplicationDataLocation();
    if (!dataDirectory) {
        qWarning().noquote() << dataDirectory.error()
                                    + QStringLiteral("; no simulated machine is used from there either "
                                                     "(ZENTOR_SYSTEM_ROOT names one).");
        return {};
    }
    // An empty location with no error also gives no root, rather than a "system" folder resolved
    // against the working directory.
    if (dataDirectory->isEmpty())
        return {};
    return QDir(*dataDirectory).absoluteFilePath(QStringLiteral("system"));
}

} // namespace

QString systemRoot()
{
    const std::lock_guard lock(rootMutex);
    if (!keptRoot)
        keptRoot = lookUpSystemRoot();
    return *keptRoot;
}

void resetSystemRoot()
{
    const std::lock_guard lock(rootMutex);
    keptRoot.reset();
}

std::expected<QString, int> systemRootFolderPath(const QString& name)
{
    const QString root = systemRoot();
    // A missing root or an empty name never yields a path.
    if (root.isEmpty() || name.isEmpty())
        return std::unexpected(EINVAL);
    return QDir(root).absoluteFilePath(name);
}

std::expected<QString, int> createSystemRootFolder(const QString& name)
{
    auto path = systemRootFolderPath(name);
    if (!path)
        return path;
    // The system root is the caller's choice: made with its parents, a link
    // on the way followed.
    const QString root = systemRoot();
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(root).toStdString(), error);
    if (error)
        return std::unexpected(error.value());
    const platform::FileDescriptor rootFolder(
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder.isOpen())
        return std::unexpected(errno);
    // The folder in it is made here and must be one: a link in its place
    // would take the machine's state elsewhere.
    const QByteArray folderName = QFile::encodeName(name);
    // An entry that already exists is accepted here and judged by the subfolder open below, whose
    // errno is then returned.
    if (::mkdirat(rootFolder.get(), folderName.constData(), 0755) != 0 && errno != EEXIST)
        return std::unexpected(errno);
    if (!platform::openSubfolder(rootFolder.get(), folderName).isOpen())
        return std::unexpected(errno);
    return path;
}

std::expected<QString, int> foundSystemRootFolder(const QString& name)
{
    auto path = systemRootFolderPath(name);
    if (!path)
        return path;
    struct stat status {};
    // lstat, unlike stat, reports a link itself, so a link standing there is refused with ELOOP
    // even when it points at a folder.
    if (::lstat(QFile::encodeName(*path).constData(), &status) != 0)
        return errno == ENOENT ? path : std::unexpected(errno);
    if (S_ISLNK(status.st_mode))
        return std::unexpected(ELOOP);
    if (!S_ISDIR(status.st_mode))
        return std::unexpected(ENOTDIR);
    return path;
}

} // namespace zentor::winsim

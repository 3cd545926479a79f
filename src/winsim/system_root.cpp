#include "winsim/system_root.h"

#include "winsim/data_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace zentor::winsim {

namespace {

std::mutex rootMutex;
std::optional<QString> keptRoot; // guarded by rootMutex

QString lookUpSystemRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("ZENTOR_SYSTEM_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const std::expected<QString, QString> dataDirectory = applicationDataLocation();
    if (!dataDirectory) {
        qWarning().noquote() << dataDirectory.error()
                                    + QStringLiteral("; no simulated machine is used from there either "
                                                     "(ZENTOR_SYSTEM_ROOT names one).");
        return {};
    }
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
    if (root.isEmpty() || name.isEmpty())
        return std::unexpected(EINVAL);
    return QDir(root).absoluteFilePath(name);
}

std::expected<QString, int> createSystemRootFolder(const QString& name)
{
    auto path = systemRootFolderPath(name);
    if (!path)
        return path;
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(*path).toStdString(), error);
    if (error)
        return std::unexpected(error.value());
    if (!QFileInfo(*path).isDir())
        return std::unexpected(ENOTDIR);
    return path;
}

} // namespace zentor::winsim

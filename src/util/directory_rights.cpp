#include "util/directory_rights.h"

#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "util/known_folders.h"
#include "util/log_categories.h"
#include "winsim/directory_access.h"
#include "winsim/elevation.h"

#include <QDir>
#include <QFileInfo>

namespace zentor::util {

bool isProcessElevated()
{
    return winsim::isElevated();
}

std::optional<QString> nearestExistingDirectory(const QString& path)
{
    const QStringList parts = QFileInfo(path).absoluteFilePath().split(QLatin1Char('/'));
    // An absolute path starts with an empty part: the root directory.
    const QString start = parts.first().isEmpty() ? QStringLiteral("/") : parts.first();
    QDir directory(start);
    if (!directory.exists())
        return std::nullopt;
    for (qsizetype index = 1; index < parts.size(); ++index) {
        if (!directory.cd(parts.at(index)))
            break;
    }
    return directory.absolutePath();
}

std::optional<bool> isDirectoryRestricted(const QString& path)
{
    const std::optional<QString> directory = nearestExistingDirectory(path);
    if (!directory)
        return std::nullopt;
    qCDebug(utilWinLog) << "Checking for restricted:" << path << "->" << *directory;

    const auto access = winsim::readDirectoryAccess(*directory);
    if (!access) {
        qCCritical(utilWinLog) << "Failed to read DACL for" << path;
        return false;
    }
    return winsim::isAdministratorOnlyWritable(*access);
}

bool restrictDirectoryAccess(const QString& path)
{
    if (isDirectoryRestricted(path).value_or(false))
        return true;

    const QString programFiles = QString::fromStdWString(systemDirectoryPath(SystemDirectory::ProgramFiles, utilWinLog()));
    if (programFiles.isEmpty())
        return false;
    const auto programFilesAccess = winsim::readDirectoryAccess(programFiles);
    if (!programFilesAccess) {
        qCWarning(utilWinLog) << "Failed to read DACL of Program Files.";
        return false;
    }
    if (const auto applied = winsim::applyDirectoryAccess(path, *programFilesAccess); !applied) {
        qCWarning(utilWinLog) << "SetNamedSecurityInfo error occurred. Code: " << applied.error();
        return false;
    }
    return true;
}

bool setSpecialDirectoryRights(const QString& folder, const QString& subPath, bool userWritable)
{
    if (const auto set = winsim::setSpecialDirectoryAccess(folder, subPath, userWritable); !set) {
        qCWarning(utilWinLog) << "Failed to set security info. Error code: " << set.error();
        return false;
    }
    return true;
}

bool createSymbolicLink(const QString& target, const QString& linkPath)
{
    if (const auto created = platform::createSymbolicLink(target, linkPath); !created) {
        qCWarning(utilWinLog) << "Failed to create symbolic link" << linkPath << ":"
                              << platform::systemErrorText(created.error());
        return false;
    }
    return true;
}

} // namespace zentor::util

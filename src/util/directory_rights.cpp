/*
 * Checks and sets who may write to directories, wrapping winsim's access calls with logging. A
 * path that does not exist yet is judged by its nearest existing ancestor, which both
 * isDirectoryRestricted and unrestrictedCause use. restrictDirectoryAccess copies Program Files'
 * access onto a path unless the check already passes. The remaining wrappers forward to winsim or
 * platform and turn an error into a warning and false.
 */
#include "util/directory_rights.h"

#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "util/known_folders.h"
#include "util/log_categories.h"
#include "util/url_credentials.h"
#include "winsim/directory_access.h"
#include "winsim/elevation.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace zentor::util {

namespace {

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Who besides administrators may write to the existing directory, or that
// they may not; nothing when they alone may.
std::optional<QString> otherWriters(const QString& directory)
{
    const auto access = winsim::readDirectoryAccess(directory);
    if (!access)
        return QStringLiteral("cannot be examined (%1)").arg(platform::systemErrorText(access.error()));
    if (winsim::isAdministratorOnlyWritable(*access))
        return std::nullopt;
    // Causes are checked from the broadest down: writable by all others, then an owner other than
    // 0, then writable by a group other than 0. The last text covers whatever is left.
    if (access->mode & S_IWOTH)
        return QStringLiteral("can be written by other users");
    if (access->owner != 0)
        return QStringLiteral("belongs to user %1").arg(access->owner);
    if ((access->mode & S_IWGRP) && access->group != 0)
        return QStringLiteral("can be written by the users of group %1").arg(access->group);
    return QStringLiteral("does not let root, its owner, write");
}

} // namespace

bool isProcessElevated()
{
    return winsim::isElevated();
}

std::optional<QString> nearestExistingDirectory(const QString& path)
{
    // Walks down from the start of the absolute path until cd cannot enter a part. For example,
    // "/a/b/c" with only "/a" existing gives "/a".
    const QStringList parts = QFileInfo(path).absoluteFilePath().split(QLatin1Char('/'));
    // An absolute path starts with an empty part: the root directory.
    const QString start = parts.first().isEmpty() ? QStringLiteral("/") : parts.first();
    QDir directory(start);
    // If even the start does not exist, there is no existing ancestor and callers get no value.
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
    qCDebug(utilWinLog) << "Checking for restricted:" << pathForLog(path) << "->" << pathForLog(*directory);

    const auto access = winsim::readDirectoryAccess(*directory);
    if (!access) {
        qCCritical(utilWinLog) << "Failed to read DACL for" << pathForLog(path);
        // A failed read is logged and gives false, a value, unlike a missing ancestor, which gives
        // none.
        return false;
    }
    return winsim::isAdministratorOnlyWritable(*access);
}

std::optional<QString> unrestrictedCause(const QString& path)
{
    const std::optional<QString> directory = nearestExistingDirectory(path);
    if (!directory)
        return std::nullopt;
    const std::optional<QString> writers = otherWriters(*directory);
    if (!writers)
        return std::nullopt;
    // When the path itself exists, the cause names it; otherwise it names the ancestor where the
    // path would be made.
    if (*directory == QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
        return quoted(path) + QLatin1Char(' ') + *writers;
    return QStringLiteral("%1 does not exist and %2, where it would be made, %3; make it first, or choose a folder "
                          "only you may write")
        .arg(quoted(path), quoted(*directory), *writers);
}

bool restrictDirectoryAccess(const QString& path)
{
    // No value (no existing ancestor) counts as not restricted, so the access is then applied.
    if (isDirectoryRestricted(path).value_or(false))
        return true;

    // With no Program Files path there is no access to copy, so the call fails.
    const QString programFiles = QString::fromStdWString(systemDirectoryPath(SystemDirectory::ProgramFiles, utilWinLog()));
    if (programFiles.isEmpty())
        return false;
    const auto programFilesAccess = winsim::readDirectoryAccess(programFiles);
    if (!programFilesAccess) {
        qCWarning(utilWinLog) << "Failed to read DACL of Program Files.";
        return false;
    }
    // Program Files' access is the pattern copied onto the path.
    if (const auto applied = winsim::applyDirectoryAccess(path, *programFilesAccess); !applied) {
        qCWarning(utilWinLog) << "SetNamedSecurityInfo error occurred. Code: " << applied.error();
        return false;
    }
    return true;
}

// This and the next wrapper log a failure with its error and return false; on success they return
// true.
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

#include "platform/trusted_path.h"

#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

namespace zentor::platform {

namespace {

// Why nobody else may change the entry, or why someone may.
std::expected<void, QString> checkEntry(const QString& path, unsigned user, bool isWayToPath)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::unexpected(path + QStringLiteral(": ") + systemErrorText(errno));
    if (S_ISLNK(status.st_mode))
        return std::unexpected(path + QStringLiteral(" is a link"));
    if (status.st_uid != 0 && status.st_uid != user)
        return std::unexpected(path + QStringLiteral(" belongs to user %1").arg(status.st_uid));
    if ((status.st_mode & S_IWGRP) && status.st_gid != 0)
        return std::unexpected(path + QStringLiteral(" is writable by group %1").arg(status.st_gid));
    const bool stickyFolderOnTheWay = isWayToPath && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
    if ((status.st_mode & S_IWOTH) && !stickyFolderOnTheWay)
        return std::unexpected(path + QStringLiteral(" is writable by everyone"));
    return {};
}

} // namespace

std::expected<void, QString> checkChangeableOnlyBy(const QString& path, unsigned user)
{
    const QString cleaned = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(cleaned))
        return std::unexpected(path + QStringLiteral(" is not an absolute path"));
    QString way = QStringLiteral("/");
    const QStringList names = cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (auto top = checkEntry(way, user, !names.isEmpty()); !top)
        return top;
    for (qsizetype at = 0; at < names.size(); ++at) {
        way = QDir(way).filePath(names.at(at));
        if (auto entry = checkEntry(way, user, at + 1 < names.size()); !entry)
            return entry;
    }
    return {};
}

} // namespace zentor::platform

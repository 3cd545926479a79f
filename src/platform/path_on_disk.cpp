#include "platform/path_on_disk.h"

#include "platform/path_walk.h"
#include "platform/symbolic_link.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace zentor::platform {

QString pathOnDisk(const QString& path)
{
    // Never cleaned first: "link/.." is the folder above where the link
    // leads, not the folder that holds the link. A dangling link leads where
    // it points, as a file made there would.
    PathWalk walk(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
    // The first folder on the way that is not there: what lies below it is
    // made below it; a ".." that climbs out of it reaches the folder that
    // holds it, where the names that follow are looked up again.
    std::optional<QString> missing;
    bool followsLinks = true;
    while (const std::optional<QString> here = walk.next()) {
        if (!followsLinks || (missing && isSameOrBelow(*here, *missing)))
            continue;
        missing.reset();
        struct stat status {};
        if (::lstat(QFile::encodeName(*here).constData(), &status) != 0) {
            missing = *here;
            continue;
        }
        if (!S_ISLNK(status.st_mode))
            continue;
        const std::expected<QString, int> target = readSymbolicLink(*here);
        if (!target || !walk.follow(*target))
            followsLinks = false;
    }
    return walk.reached();
}

std::optional<QString> firstNonFolderOn(const QString& pathOnDisk)
{
    QString here;
    for (const QString& name : QDir::cleanPath(pathOnDisk).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        here += QLatin1Char('/') + name;
        struct stat status {};
        if (::lstat(QFile::encodeName(here).constData(), &status) != 0)
            return std::nullopt;
        if (!S_ISDIR(status.st_mode))
            return here;
    }
    return std::nullopt;
}

bool leadsInto(const QString& place, const QString& folder)
{
    return isSameOrBelow(pathOnDisk(place), pathOnDisk(folder));
}

bool isSameOrBelow(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace zentor::platform

/*
 * Turns a package's path text into a cleaned sub-path that can only name something strictly inside
 * a folder, and checks that a place, with links followed, still lies in an existing folder.
 */
#include "act/win/sub_path.h"

#include "platform/path_on_disk.h"

#include <QDir>
#include <QFileInfo>

namespace zentor::act::win {

std::optional<QString> subPathInside(const QString& text)
{
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A letter then a colon counts as a drive, so "C:" and "c:x" are both rejected.
    const bool drive = path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':');
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || drive)
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(path);
    // Cleaning resolves inner steps first: "a/../.." becomes ".." and "a/.." becomes ".", and both
    // are rejected.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return std::nullopt;
    return cleaned;
}

bool reachesInsideFolder(const QString& place, const QString& folder)
{
    return QFileInfo(folder).isDir() && platform::leadsInto(place, folder);
}

} // namespace zentor::act::win

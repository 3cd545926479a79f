#include "platform/path_on_disk.h"

#include "platform/symbolic_link.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

namespace zentor::platform {

namespace {

// As many links as a path may pass through before Linux gives up on it.
constexpr int maxLinksFollowed = 40;

QStringList partsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

QString pathOnDisk(const QString& path)
{
    // Walked one part at a time and never cleaned first: "link/.." is the
    // folder above where the link leads, not the folder that holds the link.
    // A dangling link leads where it points, as a file made there would.
    QStringList pending = partsOf(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
    QStringList reached; // below "/", never through a link while it exists
    bool exists = true;
    int followed = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!reached.isEmpty())
                reached.removeLast();
            continue;
        }
        reached.append(part);
        if (!exists)
            continue;
        const QString here = QLatin1Char('/') + reached.join(QLatin1Char('/'));
        struct stat status {};
        if (::lstat(QFile::encodeName(here).constData(), &status) != 0) {
            exists = false;
            continue;
        }
        if (!S_ISLNK(status.st_mode))
            continue;
        const std::expected<QString, int> target = readSymbolicLink(here);
        if (!target || ++followed > maxLinksFollowed) {
            exists = false;
            continue;
        }
        reached.removeLast();
        if (target->startsWith(QLatin1Char('/')))
            reached.clear();
        pending = partsOf(*target) + pending;
    }
    return QLatin1Char('/') + reached.join(QLatin1Char('/'));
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

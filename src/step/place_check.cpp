/*
 * Decides whether a package path may be used: its folder is resolved through the links now on
 * disk, then compared with the root and with the installation's reserved entries. folderOnDisk
 * keeps each resolved folder for the object's lifetime, so a link changed after the first lookup
 * is not seen again.
 */
#include "step/place_check.h"

#include "platform/path_on_disk.h"
#include "types/installation_places.h"

#include <QDir>
#include <QFileInfo>

namespace zentor::step {

PlaceCheck::PlaceCheck(const QString& installDir, const QLoggingCategory& category)
    : installDir(installDir), category(category)
{
}

bool PlaceCheck::allows(const QString& root, const QString& path)
{
    return placeOnDisk(root, path).has_value();
}

std::optional<platform::PlaceBelow> PlaceCheck::placeOnDisk(const QString& root, const QString& path)
{
    const QFileInfo place(path);
    // Only the folder is resolved; the entry keeps its own name, so a link about to be replaced is
    // judged where it stands, not where it points.
    const QString onDisk = QDir(folderOnDisk(place.path())).filePath(place.fileName());
    const QString rootOnDisk = folderOnDisk(root);
    if (!platform::isSameOrBelow(onDisk, rootOnDisk)) {
        qCWarning(category) << "Path leads outside its directory:" << path << "->" << onDisk;
        return std::nullopt;
    }
    const QString installation = folderOnDisk(installDir);
    for (const QString& entry : types::reservedInstallationEntries()) {
        if (platform::isSameOrBelow(onDisk, QDir(installation).filePath(entry))) {
            qCWarning(category) << "Path lies in a place the package manager keeps for itself:" << path;
            return std::nullopt;
        }
    }
    // The part below the root is measured from the root as it lies on disk, while the root keeps
    // its given name.
    return platform::PlaceBelow{root, QDir(rootOnDisk).relativeFilePath(onDisk)};
}

bool PlaceCheck::allowsLink(const QString& root, const QString& path, const QString& target)
{
    if (!allows(root, path))
        return false;
    // The target is joined to the link's folder as it lies on disk, since that folder is where a
    // relative target is resolved from.
    const QString leadsTo = platform::pathOnDisk(folderOnDisk(QFileInfo(path).path()) + QLatin1Char('/') + target);
    if (!platform::isSameOrBelow(leadsTo, folderOnDisk(root))) {
        qCWarning(category) << "Link leads outside its directory:" << path << "->" << target << "->" << leadsTo;
        return false;
    }
    return true;
}

QString PlaceCheck::folderOnDisk(const QString& folder)
{
    auto known = folders.constFind(folder);
    if (known == folders.constEnd())
        known = folders.insert(folder, platform::pathOnDisk(folder));
    return *known;
}

} // namespace zentor::step

/*
 * Finds the root a path lies below, comparing roots and folders after resolving them on disk.
 * onDisk fills the root list once: lazily for an installation, at construction for given folders.
 * placeOf keeps every folder prefix it resolves.
 */
#include "step/place_roots.h"

#include "platform/path_on_disk.h"
#include "step/directory_roots.h"
#include "types/package_enums.h"

#include <QDir>

#include <utility>

namespace zentor::step {

PlaceRoots::PlaceRoots(QString installDir, const QLoggingCategory& category)
    : installDir(std::move(installDir)), category(&category)
{
}

PlaceRoots::PlaceRoots(const QStringList& roots)
{
    this->roots.emplace();
    for (const QString& root : roots)
        this->roots->append(platform::pathOnDisk(root));
}

const QStringList& PlaceRoots::onDisk()
{
    if (!roots) {
        // Reached only through the installation constructor, since the other one fills roots at
        // once, so category is set whenever it is read here.
        roots.emplace(QStringList{platform::pathOnDisk(installDir)});
        DirectoryRoots directories(installDir, *category, winsim::FolderLookUp::AsFound);
        if (const std::optional<QDir> devices =
                directories.of(types::directoryKeyToString(types::DirectoryKey::WindowsDevicesMetadata)))
            roots->append(platform::pathOnDisk(devices->absolutePath()));
    }
    return *roots;
}

bool PlaceRoots::isRoot(const QString& folder)
{
    return onDisk().contains(platform::pathOnDisk(folder));
}

std::optional<platform::PlaceBelow> PlaceRoots::placeOf(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(cleaned))
        return std::nullopt;
    const QStringList& rootsOnDisk = onDisk();
    // From the top down: a link below a root that leads to another root (or
    // back to its own) is never taken for it.
    for (qsizetype slash = cleaned.indexOf(QLatin1Char('/'), 1); slash > 0;
         slash = cleaned.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString folder = cleaned.left(slash);
        auto onDisk = folders.constFind(folder);
        if (onDisk == folders.cend())
            onDisk = folders.insert(folder, platform::pathOnDisk(folder));
        if (rootsOnDisk.contains(*onDisk))
            return platform::PlaceBelow{folder, cleaned.mid(slash + 1)};
    }
    return std::nullopt;
}

} // namespace zentor::step

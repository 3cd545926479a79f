/*
 * Looks through the installed packages for the first recorded file of each that a test picks, and
 * names that file by its folder path where its root can be found. packagesOnOwnNames supplies a
 * test of the recorded place only, and turns an unreadable registry into an empty list.
 * firstPackageFilesWhere reads one snapshot of the installations and their files, resolves every
 * root through one DirectoryRoots, and returns nothing when the snapshot failed.
 */
#include "op/packages_on_own_names.h"

#include "step/directory_roots.h"
#include "types/installation_places.h"

#include <QDir>

#include <algorithm>

namespace zentor::op {

std::vector<PackageOnOwnName> packagesOnOwnNames(const registry::PackageRegistry& registry,
                                                 const QString& installDir, const QLoggingCategory& category)
{
    // The path argument is ignored: isOwnPlace judges only the recorded sub-path and whether its
    // root is the install directory.
    return firstPackageFilesWhere(registry, installDir, category, [](const registry::InstalledFile& file,
                                                                     const std::optional<QString>&) {
               return types::isOwnPlace(file.subpath, file.rootDirectoryKey == types::DirectoryKey::InstallDirectory);
           }).value_or(std::vector<PackageOnOwnName>{});
}

std::optional<std::vector<PackageOnOwnName>> firstPackageFilesWhere(const registry::PackageRegistry& registry,
                                                                    const QString& installDir,
                                                                    const QLoggingCategory& category,
                                                                    const PackageFileTest& picks)
{
    // One snapshot holds both the installations and their files, so every package is read from the
    // same state.
    const registry::PackageSnapshot installations =
        registry.snapshotOfInstalled({.installations = true, .installedFiles = true});
    if (installations.failure()) {
        qCWarning(category).noquote() << "The installed packages' files could not be read:"
                                      << *installations.failure();
        // The result is nothing, not the part that was read; the warning carries the snapshot's
        // failure text.
        return std::nullopt;
    }
    step::DirectoryRoots roots(installDir, category, winsim::FolderLookUp::AsFound);
    std::vector<PackageOnOwnName> found;
    for (const int id : installations.packageIds(registry::PackageFilter::Any)) {
        const std::optional<registry::InstalledPackage> package = installations.loadInstalledPackage(id);
        // A package the snapshot cannot load is skipped, and the scan goes on.
        if (!package)
            continue;
        const auto pathOf = [&roots](const registry::InstalledFile& file) -> std::optional<QString> {
            // Roots are looked up by the key's text; a root that cannot be found gives no path.
            const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
            if (!root)
                return std::nullopt;
            return root->absoluteFilePath(file.subpath);
        };
        // pathOf runs for each file the test sees and again for the picked one.
        const auto picked = std::find_if(package->files.cbegin(), package->files.cend(),
                                         [&](const registry::InstalledFile& file) { return picks(file, pathOf(file)); });
        if (picked == package->files.cend())
            continue;
        const std::optional<QString> path = pathOf(*picked);
        // With the root found, the entry holds the native absolute path; without it, the key's
        // text, a slash and the sub-path as recorded.
        found.push_back({.package = package->properties.name,
                         .path = path ? QDir::toNativeSeparators(*path)
                                      : types::directoryKeyToString(picked->rootDirectoryKey) + QLatin1Char('/') +
                                            picked->subpath});
    }
    return found;
}

} // namespace zentor::op

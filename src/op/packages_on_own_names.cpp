#include "op/packages_on_own_names.h"

#include "step/directory_roots.h"
#include "types/installation_places.h"

#include <QDir>

#include <algorithm>

namespace zentor::op {

std::vector<PackageOnOwnName> packagesOnOwnNames(const registry::PackageRegistry& registry,
                                                 const QString& installDir, const QLoggingCategory& category)
{
    const registry::PackageSnapshot installations =
        registry.snapshotOfInstalled({.installations = true, .installedFiles = true});
    if (installations.failure()) {
        qCWarning(category).noquote() << "The installed packages' files could not be read:"
                                      << *installations.failure();
        return {};
    }
    step::DirectoryRoots roots(installDir, category, winsim::FolderLookUp::AsFound);
    std::vector<PackageOnOwnName> found;
    for (const int id : installations.packageIds(registry::PackageFilter::Any)) {
        const std::optional<registry::InstalledPackage> package = installations.loadInstalledPackage(id);
        if (!package)
            continue;
        const auto own = std::find_if(package->files.cbegin(), package->files.cend(), [](const auto& file) {
            return types::isOwnPlace(file.subpath, file.rootDirectoryKey == types::DirectoryKey::InstallDirectory);
        });
        if (own == package->files.cend())
            continue;
        const QString key = types::directoryKeyToString(own->rootDirectoryKey);
        const std::optional<QDir> root = roots.of(key);
        found.push_back({.package = package->properties.name,
                         .path = root ? QDir::toNativeSeparators(root->absoluteFilePath(own->subpath))
                                      : key + QLatin1Char('/') + own->subpath});
    }
    return found;
}

} // namespace zentor::op

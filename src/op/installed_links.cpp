/*
 * Records the symbolic links among the files of the installed package named by
 * util::selfPackageName, and can create them again later. read resolves each link's root directory
 * and stores its path together with the target it points to now. restore recreates only the links
 * whose path is gone.
 */
#include "op/installed_links.h"

#include "op/self_upgrade_logging.h"
#include "platform/symbolic_link.h"
#include "registry/package_registry.h"
#include "step/directory_roots.h"
#include "types/package_enums.h"
#include "util/self_identity.h"

#include <QDir>
#include <QFileInfo>

namespace zentor::op {

InstalledLinks InstalledLinks::read(const registry::PackageRegistry& registry, const QString& installDir)
{
    InstalledLinks result;
    const std::vector<int> ids = registry.findPackageIds(util::selfPackageName(), registry::PackageFilter::Installed);
    // Anything other than exactly one installed match, or a record that does not load, gives an
    // empty list instead of picking one package.
    const std::optional<registry::InstalledPackage> package =
        ids.size() == 1 ? registry.loadInstalledPackage(ids.front()) : std::nullopt;
    if (!package)
        return result;
    step::DirectoryRoots roots(installDir, lcSelfUpgrade());
    for (const registry::InstalledFile& file : package->files) {
        if (!file.isLink)
            continue;
        const std::optional<QDir> root = roots.of(types::directoryKeyToString(file.rootDirectoryKey));
        if (!root)
            continue;
        const QString path = root->absoluteFilePath(file.subpath);
        // A link that cannot be read now is left out, so restore never tries it.
        if (const std::expected<QString, int> target = platform::readSymbolicLink(path))
            result.links.push_back({path, *target});
    }
    return result;
}

bool InstalledLinks::restore() const
{
    bool restored = true;
    for (const Link& link : links) {
        const QFileInfo existing(link.path);
        // A path that exists, or is a dangling link, is left as it is. isSymLink catches the
        // dangling case that exists() misses.
        if (existing.exists() || existing.isSymLink())
            continue;
        if (!platform::createSymbolicLink(link.target, link.path)) {
            qCWarning(lcSelfUpgrade) << "Failed to restore symlink" << link.path;
            // The loop keeps going after a failure so that the other links are still restored. The
            // result tells whether all were.
            restored = false;
        }
    }
    return restored;
}

} // namespace zentor::op

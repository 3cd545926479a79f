#include "resolve/install_records.h"

#include "registry/package_registry.h"
#include "registry/package_snapshot.h"

#include <utility>

namespace zentor::resolve {

const types::PackageProperties* InstallRecords::followed() const
{
    if (installed)
        return &installed->properties;
    return newestOffered ? &*newestOffered : nullptr;
}

InstallRecords installRecords(const registry::PackageSnapshot& packages, const std::vector<int>& ids)
{
    InstallRecords records;
    const auto note = [&records](InstallRecords::Flaw flaw) {
        if (records.flaw == InstallRecords::Flaw::None)
            records.flaw = flaw;
    };
    for (const int id : ids) {
        if (std::optional<registry::InstalledPackage> installed = packages.loadInstalledPackage(id)) {
            if (records.installed)
                note(InstallRecords::Flaw::SecondInstallation);
            else
                records.installed = std::move(installed);
            continue;
        }
        // Every package that is not installed is offered.
        std::optional<repocomm::RepositoryPackage> offered = packages.loadRepositoryPackage(id);
        if (!offered)
            note(InstallRecords::Flaw::RecordThatDoesNotLoad);
        else if (!records.newestOffered || registry::isNewerVersion(offered->version, records.newestOffered->version))
            records.newestOffered = std::move(offered);
    }
    return records;
}

} // namespace zentor::resolve

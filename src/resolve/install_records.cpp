/*
 * Sorts the records of one name, as a snapshot returns their ids, into four results: its installed
 * record, its newest acceptable offer, the offered versions the package check refuses, and the
 * first flaw met. refusedOffersOf runs that over a snapshot of several names and turns each
 * refused version into a text.
 */
#include "resolve/install_records.h"

#include "registry/package_registry.h"
#include "registry/package_snapshot.h"
#include "verify/name_patterns.h"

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
    // Later flaws never overwrite the first one.
    const auto note = [&records](InstallRecords::Flaw flaw) {
        if (records.flaw == InstallRecords::Flaw::None)
            records.flaw = flaw;
    };
    for (const int id : ids) {
        // An id that loads as installed is never also weighed as an offer.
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
        else if (!pkgverify::isValidVersion(offered->version))
            records.refusedVersions.append(offered->version);
        else if (!records.newestOffered || registry::isNewerVersion(offered->version, records.newestOffered->version))
            records.newestOffered = std::move(offered);
    }
    return records;
}

QString refusedVersionText(const QString& name, const QString& version)
{
    // %1 takes the version and %2 the name.
    return QStringLiteral("The offered version %1 of %2 cannot be installed: the package check takes only three "
                          "numbers and at most a \"-\" with digits, lower-case letters and dots (as 1.0.0 or "
                          "1.0.0-rc.1).")
        .arg(version, name);
}

QStringList refusedOffersOf(const registry::PackageRegistry& registry, const QVector<PackageName>& names)
{
    // With no names, no snapshot is read.
    if (names.isEmpty())
        return {};
    QStringList texts(names.cbegin(), names.cend());
    // A repeated name would otherwise repeat its texts.
    texts.removeDuplicates();
    const registry::PackageSnapshot packages =
        registry.snapshotNamed(texts, registry::PackageFilter::Any, {.installations = true, .offers = true});
    QStringList reasons;
    for (const QString& name : texts) {
        const InstallRecords records =
            installRecords(packages, packages.findPackageIds(name, registry::PackageFilter::Any));
        for (const QString& version : records.refusedVersions)
            reasons.append(refusedVersionText(name, version));
    }
    return reasons;
}

} // namespace zentor::resolve

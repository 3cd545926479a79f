#include "op/show_operation.h"

#include "op/package_texts.h"
#include "op/registry_absence.h"
#include "resolve/install_records.h"

#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace zentor::op {

namespace {

// What the records of one name say: the installed record, the offered
// record that install or upgrade would take, and the properties shown.
struct PackageRecords {
    std::optional<types::PackageProperties> properties;
    std::optional<repocomm::RepositoryPackage> offered;
    std::optional<registry::InstalledPackage> installed;
    // Offered versions that install would refuse.
    QStringList refusedVersions;
};

// The properties are those of the package as install takes it, installed or
// else as it would be, so that its title, version and dependencies are of
// one version; a record that is neither installed nor offered (one whose
// other parts do not load) is shown by the first record whose properties
// load. Records that do not load are passed over.
PackageRecords gatherRecords(const registry::PackageSnapshot& packages, const std::vector<int>& ids)
{
    resolve::InstallRecords chosen = resolve::installRecords(packages, ids);
    PackageRecords records;
    if (const types::PackageProperties* properties = chosen.followed())
        records.properties = *properties;
    for (auto id = ids.cbegin(); !records.properties && id != ids.cend(); ++id)
        records.properties = packages.loadPackage(*id);
    records.offered = std::move(chosen.newestOffered);
    records.installed = std::move(chosen.installed);
    records.refusedVersions = std::move(chosen.refusedVersions);
    return records;
}

// The names of every package that the named one needs, directly or through
// others, following at each name the record that install takes (the
// installed one where the name is installed, else the newest offered), so
// that the names are those that install brings or finds installed;
// constraints play no part. Empty, after a warning, when a name on the way
// has no record, or none that loads. The order is that of a hash set. The
// names are taken level by level, which is the order of a queue, and each
// level's records are read together, looked up by their names: a walk reads
// the packages it reaches.
QStringList collectAllDependencies(const registry::PackageRegistry& registry, const QString& name,
                                   io::InputOutput& io)
{
    QStringList level{name};
    QSet<QString> visited;
    QSet<QString> needed;
    while (!level.isEmpty()) {
        QStringList unvisited;
        for (const QString& current : level) {
            if (!visited.contains(current) && !unvisited.contains(current))
                unvisited.append(current);
        }
        const registry::PackageSnapshot records = registry.snapshotNamed(
            unvisited, registry::PackageFilter::Any, {.installations = true, .offers = true});

        QStringList next;
        for (const QString& current : level) {
            if (visited.contains(current))
                continue;
            visited.insert(current);

            const std::vector<int> ids = records.findPackageIds(current, registry::PackageFilter::Any);
            if (ids.empty()) {
                io.printWarning(QStringLiteral("Can't find package: '%1'.").arg(current));
                return {};
            }
            const resolve::InstallRecords chosen = resolve::installRecords(records, ids);
            const types::PackageProperties* followed = chosen.followed();
            if (!followed) {
                io.printWarning(QStringLiteral("Failed to get package information for: '%1'.").arg(current));
                return {};
            }
            for (const types::PackageDependency& dependency : followed->dependencies) {
                next.append(dependency.name);
                if (dependency.name != name)
                    needed.insert(dependency.name);
            }
        }
        level = next;
    }
    return QStringList(needed.cbegin(), needed.cend());
}

} // namespace

ShowOperation::ShowOperation(QString installDir, std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir)), io(std::move(io))
{
}

void ShowOperation::setRegistry(registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void ShowOperation::setPackageName(const QString& packageName)
{
    this->packageName = packageName;
}

void ShowOperation::setShowFiles(bool showFiles)
{
    this->showFiles = showFiles;
}

void ShowOperation::exec()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    const registry::PackageSnapshot named = registry->snapshotNamed(
        {packageName}, registry::PackageFilter::Any, {.installations = true, .installedFiles = true, .offers = true});
    // A read that stopped part way (its error is logged) would show a record
    // with parts missing, or none.
    if (named.failure()) {
        io->printWarning(QStringLiteral("Failed to retrieve package information."));
        emit finished(false);
        return;
    }
    const std::vector<int> ids = named.findPackageIds(packageName, registry::PackageFilter::Any);
    if (ids.empty()) {
        io->printWarning(QStringLiteral("Package not found."));
        emit finished(false);
        return;
    }
    const PackageRecords records = gatherRecords(named, ids);
    // What keeps a record from loading is said right after the failure.
    const auto sayWhy = [&](bool installation) {
        for (const int id : ids) {
            if (const std::optional<QString> failure = named.loadFailure(id, installation)) {
                io->printWarning(QStringLiteral("The registry's record %1 of %2 cannot be read: %3.")
                                     .arg(id)
                                     .arg(packageName, *failure));
                return;
            }
        }
    };
    if (!records.properties) {
        io->printWarning(QStringLiteral("Failed to retrieve package information."));
        sayWhy(false);
        emit finished(false);
        return;
    }

    QVector<QPair<QString, QString>> rows{{QStringLiteral("Name"), packageName},
                                          {QStringLiteral("Title"), firstTitle(*records.properties)},
                                          {QStringLiteral("Version"), records.properties->version}};
    if (records.offered)
        rows.append({QStringLiteral("Repo Version"), records.offered->version});
    else
        io->printWarning(QStringLiteral("Failed to retrieve repository package information."));
    // The repository offers them, but no run would install them.
    for (const QString& version : records.refusedVersions)
        io->printWarning(resolve::refusedVersionText(packageName, version));
    if (records.installed)
        rows.append({QStringLiteral("Size"), QString::number(records.installed->installedSize)});
    else {
        io->printWarning(QStringLiteral("Failed to retrieve package install information."));
        sayWhy(true);
    }
    if (!records.properties->dependencies.isEmpty())
        rows.append({QStringLiteral("Depends (direct)"),
                     dependencyNames(records.properties->dependencies).join(QStringLiteral(", "))});
    if (const QStringList all = collectAllDependencies(*registry, packageName, *io); !all.isEmpty())
        rows.append({QStringLiteral("Depends (all)"), all.join(QStringLiteral(", "))});
    if (showFiles && records.installed)
        rows.append({QStringLiteral("Files"), installedFileTexts(records.installed->files).join(QStringLiteral(", "))});

    io->printTable(rows, packageName);
    emit finished(true);
}

} // namespace zentor::op

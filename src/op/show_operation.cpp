#include "op/show_operation.h"

#include "op/package_texts.h"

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
};

// The offered record that install or upgrade takes: the newest offered
// version, the first of equal ones, ranked as the calculation and the
// download rank them. Records that do not load are passed over.
std::optional<repocomm::RepositoryPackage> newestOffered(const registry::PackageSnapshot& packages,
                                                         const std::vector<int>& ids)
{
    std::optional<repocomm::RepositoryPackage> newest;
    for (const int id : ids) {
        std::optional<repocomm::RepositoryPackage> offered = packages.loadRepositoryPackage(id);
        if (offered && (!newest || registry::isNewerVersion(offered->version, newest->version)))
            newest = std::move(offered);
    }
    return newest;
}

// The properties are those of the package as it is installed, or else as it
// would be, so that its title, version and dependencies are of one version;
// a record that is neither installed nor offered (one whose other parts do
// not load) is shown by the first record whose properties load.
PackageRecords gatherRecords(const registry::PackageSnapshot& packages, const std::vector<int>& ids)
{
    PackageRecords records;
    std::optional<types::PackageProperties> firstProperties;
    for (const int id : ids) {
        if (!firstProperties)
            firstProperties = packages.loadPackage(id);
        if (!records.installed)
            records.installed = packages.loadInstalledPackage(id);
    }
    records.offered = newestOffered(packages, ids);
    if (records.installed)
        records.properties = records.installed->properties;
    else if (records.offered)
        records.properties = static_cast<const types::PackageProperties&>(*records.offered);
    else
        records.properties = std::move(firstProperties);
    return records;
}

// The names of every package that the named one needs, directly or through
// others, following at each name the offered record that install takes, so
// that the names are those that install would bring; constraints play no
// part. Empty, after a warning, when a name on the way is not offered. The
// order is that of a hash set. The names are taken level by level, which is
// the order of a queue, and each level's offered records are read together,
// looked up by their names: a walk reads the packages it reaches.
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
        const registry::PackageSnapshot offers =
            registry.snapshotNamed(unvisited, registry::PackageFilter::Repository, {.offers = true});

        QStringList next;
        for (const QString& current : level) {
            if (visited.contains(current))
                continue;
            visited.insert(current);

            const std::vector<int> ids = offers.findPackageIds(current, registry::PackageFilter::Repository);
            if (ids.empty()) {
                io.printWarning(QStringLiteral("Can't find package: '%1'.").arg(current));
                return {};
            }
            const std::optional<repocomm::RepositoryPackage> offered = newestOffered(offers, ids);
            if (!offered) {
                io.printWarning(QStringLiteral("Failed to get package information for: '%1'.").arg(current));
                return {};
            }
            for (const types::PackageDependency& dependency : offered->dependencies) {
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

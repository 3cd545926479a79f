#include "op/show_operation.h"

#include "op/package_texts.h"

#include <QQueue>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace zentor::op {

namespace {

// What the records of one name say, each slot taken from the first record
// that has it.
struct PackageRecords {
    std::optional<types::PackageProperties> properties;
    std::optional<repocomm::RepositoryPackage> offered;
    std::optional<registry::InstalledPackage> installed;
};

PackageRecords gatherRecords(const registry::PackageSnapshot& packages, const std::vector<int>& ids)
{
    PackageRecords records;
    for (const int id : ids) {
        if (!records.properties)
            records.properties = packages.loadPackage(id);
        if (!records.offered)
            records.offered = packages.loadRepositoryPackage(id);
        if (!records.installed)
            records.installed = packages.loadInstalledPackage(id);
    }
    return records;
}

// The names of every package that the named one needs, directly or through
// others, following the first offered record of each name; constraints play
// no part. Empty, after a warning, when a name on the way is not offered. The
// order is that of a hash set.
QStringList collectAllDependencies(const registry::PackageSnapshot& packages, const QString& name,
                                   io::InputOutput& io)
{
    QQueue<QString> queue;
    queue.enqueue(name);
    QSet<QString> visited;
    QSet<QString> needed;
    while (!queue.isEmpty()) {
        const QString current = queue.dequeue();
        if (visited.contains(current))
            continue;
        visited.insert(current);

        const std::vector<int> ids = packages.findPackageIds(current, registry::PackageFilter::Repository);
        if (ids.empty()) {
            io.printWarning(QStringLiteral("Can't find package: '%1'.").arg(current));
            return {};
        }
        const std::optional<repocomm::RepositoryPackage> offered = packages.loadRepositoryPackage(ids.front());
        if (!offered) {
            io.printWarning(QStringLiteral("Failed to get package information for: '%1'.").arg(current));
            return {};
        }
        for (const types::PackageDependency& dependency : offered->dependencies) {
            queue.enqueue(dependency.name);
            if (dependency.name != name)
                needed.insert(dependency.name);
        }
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
    const std::vector<int> ids = registry->findPackageIds(packageName, registry::PackageFilter::Any);
    if (ids.empty()) {
        io->printWarning(QStringLiteral("Package not found."));
        emit finished(false);
        return;
    }
    // The walk through the dependencies may visit any number of packages:
    // one snapshot serves it, where a few queries per package would make it
    // quadratic in the size of the registry.
    const registry::PackageSnapshot packages =
        registry->snapshot(registry::PackageFilter::Any, {.installations = true, .installedFiles = true, .offers = true});
    const PackageRecords records = gatherRecords(packages, ids);
    if (!records.properties) {
        io->printWarning(QStringLiteral("Failed to retrieve package information."));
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
    else
        io->printWarning(QStringLiteral("Failed to retrieve package install information."));
    if (!records.properties->dependencies.isEmpty())
        rows.append({QStringLiteral("Depends (direct)"),
                     dependencyNames(records.properties->dependencies).join(QStringLiteral(", "))});
    if (const QStringList all = collectAllDependencies(packages, packageName, *io); !all.isEmpty())
        rows.append({QStringLiteral("Depends (all)"), all.join(QStringLiteral(", "))});
    if (showFiles && records.installed)
        rows.append({QStringLiteral("Files"), installedFileTexts(records.installed->files).join(QStringLiteral(", "))});

    io->printTable(rows, packageName);
    emit finished(true);
}

} // namespace zentor::op

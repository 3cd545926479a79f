/*
 * Turns what a PackageRegistry holds into texts that tests can compare. offeredPackageEntries
 * loads every package id and skips any id for which nothing loads. storedPushRecord joins the
 * priorities in table order and the sorted names.
 */
#include "registry_contents.h"

namespace zentor::testing {

QStringList offeredPackageEntries(const registry::PackageRegistry& registry)
{
    QStringList entries;
    for (const int id : registry.allPackageIds()) {
        if (const auto package = registry.loadRepositoryPackage(id))
            entries << QStringList{package->name, package->version, package->architecture, package->url.fileName()}
                           .join(' ');
    }
    // Sorting makes the result independent of the order in which ids are returned.
    entries.sort();
    return entries;
}

QString storedPushRecord(const registry::PackageRegistry& registry)
{
    const dovrel4::repo::GenericSpecification everyRow{};
    QStringList priorities;
    for (const auto& row : registry.repositoryPushPriorityTable().select(everyRow))
        priorities << QString::number(row.priority);
    QStringList names;
    for (const auto& row : registry.repositoryPushTable().select(everyRow))
        names << row.package_name;
    names.sort();
    // E.g. priority 3 and names b, a give "3: a,b"; empty tables give ": ".
    return priorities.join(',') + ": " + names.join(',');
}

} // namespace zentor::testing

#pragma once

#include "registry/installed_package.h"
#include "registry/package_filter.h"
#include "registry/package_record_reading.h"
#include "registry/package_rows.h"
#include "sql/db_connection.h"
#include "sql/specification.h"
#include "types/package_properties.h"
#include "types/repository_package.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace zentor::registry {

// The records of a set of packages, read in a fixed number of queries however
// many packages the set holds, then answered from memory by the rules of the
// registry's loads and lookups, which are themselves snapshots of one package.
// A command that looks at many packages takes one snapshot instead of
// querying the registry once per package (PackageRegistry::snapshot). Use it
// on one thread: its name index is made on first use.
class PackageSnapshot {
public:
    // What is read besides the package records themselves (each a "packages"
    // row with its dependencies, titles and descriptions).
    struct Contents {
        // Installation records, for loadInstalledPackage.
        bool installations = false;
        // The files of the installed packages, which loadInstalledPackage
        // leaves out unless they were read.
        bool installedFiles = false;
        // Download locations, for loadRepositoryPackage.
        bool offers = false;
    };

    // How many of the registry's packages a read takes: a few, whose rows
    // are looked up through the indexes on their package, or most of them,
    // for which each table is read whole, which is then quicker.
    enum class Breadth { Few, Most };

    // The packages whose "packages" rows the given condition selects.
    static PackageSnapshot read(const dovrel4::util::DbConnection& connection,
                                const dovrel4::repo::Specification& packages, Contents contents, Breadth breadth);

    // The driver's error of the first read that did not run to its end: the
    // snapshot then lacks rows the registry holds, and its answers must not
    // be taken for the registry's.
    const std::optional<QString>& failure() const { return readFailure; }

    // The registry's queries over the packages read, ids ascending as the
    // database returns them. Dependents are those among the packages read.
    std::vector<int> packageIds(PackageFilter filter) const;
    std::vector<int> findPackageIds(const QString& name, PackageFilter filter) const;
    std::vector<int> findDependentPackageIds(const QString& dependencyName) const;

    // The record that loadPackage copies; null where loadPackage gives nothing.
    const types::PackageProperties* properties(int packageId) const;
    // The registry's loads: nothing for a package that was not read, whose
    // record is inconsistent, or whose installation or offer was not read;
    // nor for an offer whose location is no URL as typed (see
    // util::readPlainUrl), which a warning names once.
    std::optional<types::PackageProperties> loadPackage(int packageId) const;
    std::optional<InstalledPackage> loadInstalledPackage(int packageId) const;
    std::optional<repocomm::RepositoryPackage> loadRepositoryPackage(int packageId) const;
    // Why loadPackage, or for an installed package loadInstalledPackage,
    // gives nothing for a package that was read, for the user; nothing when
    // it loads, or when it is not an installed package and only its
    // installation was asked about.
    std::optional<QString> loadFailure(int packageId, bool installation) const;

private:
    struct Package : PackageRecord {
        std::vector<InstalledInfoRow> installations;
        std::vector<FileRow> files;
        std::vector<RepositoryInfoRow> offers;
    };
    // Names to ids, made when a lookup first needs them.
    struct NameIndex {
        // Ids ascending.
        QHash<QString, std::vector<int>> packages;
        // Once per listing, in the order of the dependency rows.
        QHash<QString, std::vector<int>> dependents;
    };

    // Finds the packages of rows that come in about the packages' order:
    // next to the last one found first.
    struct Cursor {
        PackageSnapshot& snapshot;
        std::size_t last = 0;

        Package* find(int packageId);
    };

    const Package* find(int packageId) const;
    // packages.size() when the package was not read.
    std::size_t indexOf(int packageId) const;
    const Package* loadable(int packageId) const;
    // A loadable package with exactly one installation record.
    const Package* installed(int packageId) const;
    const NameIndex& names() const;

    // Ascending by id, the order in which they are read; a deque, so that
    // they never move while they are read.
    std::deque<Package> packages;
    // The dependency rows in their order: the listed name and the package.
    std::vector<std::pair<QString, int>> dependencies;
    mutable std::optional<NameIndex> nameIndex;
    // The offers whose location was refused and told.
    mutable QSet<int> refusedLocations;
    std::optional<QString> readFailure;
};

} // namespace zentor::registry

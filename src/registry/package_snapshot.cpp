/*
 * Reads a chosen set of packages, with their child rows, in a fixed set of queries into a
 * PackageSnapshot, then answers the registry's lookups and loads from memory. read first fills the
 * deque of packages in ascending id order. It then streams dependencies, titles, descriptions and,
 * as Contents asks, installations, files and offers, each ordered by its own id and matched to its
 * package through a Cursor. Lookups bisect the deque by id or use a name index built on first
 * call. loadFailure names the one-row rules that the loads enforce.
 */
#include "registry/package_snapshot.h"

#include "registry/package_record_reading.h"
#include "registry/registry_helpers.h"
#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "sql/repository.h"
#include "types/package_enums.h"
#include "sql/native_rows.h"
#include "util/plain_url.h"
#include "util/url_credentials.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <utility>

namespace zentor::registry {

namespace {

using dovrel4::repo::NativeRow;
using dovrel4::repo::OrderBy;
using dovrel4::repo::Specification;
using dovrel4::repo::SubselectSpecification;

// The rows of a table that the row specification selects, in the order of their
// ids, so that each package's rows come as they were written: one pass over
// the table, or a look-up of each package. Rows kept whole come as records
// (one that does not fit its record is skipped with a warning); the largest
// tables give only the columns read, by position, which spares a record per
// row. Both are read straight from SQLite, and give the driver's error when
// the read did not run to its end.
template <class Row, class Visitor>
std::optional<QString> forEachRecord(const dovrel4::util::DbConnection& connection, const QString& table,
                                     const QString& idColumn, const Specification& rows, Visitor&& visitor)
{
    // The column index is built from the first row's names and reused for every later row, so
    // names are resolved to positions once per query.
    std::optional<dovrel4::repo::ColumnIndex> columns;
    return dovrel4::repo::forEachNativeRow(
        dovrel4::repo::selectStatement(table, QStringLiteral("*"), rows, -1, OrderBy{idColumn}), connection,
        [&](const NativeRow& found) {
            if (!columns)
                columns.emplace(found.columnNames());
            Row row{};
            // An unreadable row only triggers a warning; it does not set the failure this function
            // returns, which comes from forEachNativeRow alone.
            if (readRow(dovrel4::repo::RowView(found, *columns), row))
                visitor(std::move(row));
            else
                dovrel4::repo::detail::warnUnreadableRow(table);
        });
}

template <class Visitor>
std::optional<QString> forEachChildRow(const dovrel4::util::DbConnection& connection, const QString& table,
                                       std::initializer_list<QString> columns, const QString& idColumn,
                                       const Specification& ofPackages, Visitor&& visitor)
{
    // Each column is quoted as an SQL identifier. The visitor reads values by position in the
    // list's order, so for example index 0 is always the first column named.
    QStringList quoted;
    for (const QString& column : columns)
        quoted << QLatin1Char('"') + column + QLatin1Char('"');
    const dovrel4::repo::Statement statement = dovrel4::repo::selectStatement(
        table, quoted.join(QStringLiteral(", ")), ofPackages, -1, OrderBy{idColumn});
    return dovrel4::repo::forEachNativeRow(statement, connection, std::forward<Visitor>(visitor));
}

// Parent rows (a package's one titles or descriptions row) by their ids, added
// in ascending order: the owner of a localized text is found by bisection.
class ParentIndex {
public:
    // Calls must come in ascending parentId order for ownerOf's bisection; read ensures this by
    // ordering the parent rows by their id column.
    void add(int parentId, int packageId) { owners.emplace_back(parentId, packageId); }

    // -1 when the parent was not read.
    int ownerOf(int parentId) const
    {
        // INT_MIN sorts before any package id paired with the same parentId, so lower_bound lands
        // on the first entry whose id is at least parentId. With owners {(3,10),(7,12)},
        // ownerOf(7) gives 12, while ownerOf(5) lands on (7,12) and gives -1.
        const auto found = std::lower_bound(owners.cbegin(), owners.cend(), std::pair{parentId, INT_MIN});
        return found != owners.cend() && found->first == parentId ? found->second : -1;
    }

private:
    std::vector<std::pair<int, int>> owners;
};

} // namespace


PackageSnapshot PackageSnapshot::read(const dovrel4::util::DbConnection& connection,
                                      const Specification& selection, Contents contents, Breadth breadth)
{
    // Most reads each child table by a scan; Few looks its rows up by index. Every subselect below
    // gets the same access.
    const dovrel4::repo::RowAccess access =
        breadth == Breadth::Most ? dovrel4::repo::RowAccess::ByScan : dovrel4::repo::RowAccess::ByIndex;
    PackageSnapshot snapshot;
    // Only the first failure is kept, and the later reads still run.
    const auto note = [&snapshot](std::optional<QString> failure) {
        if (failure && !snapshot.readFailure)
            snapshot.readFailure = std::move(failure);
    };
    // One Homepages object is shared by every propertiesFromRow call in this read.
    Homepages homepages;
    // Packages arrive ordered by packageId and are appended, which keeps the deque ascending as
    // indexOf's bisection needs.
    note(forEachRecord<PackageRow>(connection, table::packages, column::packageId, selection, [&](PackageRow&& row) {
        Package& package = snapshot.packages.emplace_back();
        package.id = row.package_id;
        package.type = std::move(row.type);
        package.properties = propertiesFromRow(row, homepages);
    }));

    // The child tables are limited to the package ids that the same selection picks from the
    // packages table.
    const SubselectSpecification ofPackages(column::packageId, table::packages, column::packageId, selection, access);
    Cursor dependent{snapshot};
    note(forEachChildRow(connection, table::dependencies,
                    {column::packageId, column::dependencyName, column::constraintOperator, column::constraintVersion},
                    column::dependencyId, ofPackages, [&snapshot, &dependent](const NativeRow& row) {
                        // Positions follow the column list: 0 is the package id, 1 the name, 2 the
                        // operator and 3 the version; dependency_id is not read and stays 0. A row
                        // whose package is not in the snapshot is skipped.
                        const int packageId = int(row.integer(0));
                        if (Package* package = dependent.find(packageId)) {
                            const DependencyRow dependency{0, packageId, row.text(1), optionalText(row, 2),
                                                           optionalText(row, 3)};
                            package->properties.dependencies.append(dependencyFromRow(dependency));
                            // These pairs later feed names().dependents.
                            snapshot.dependencies.emplace_back(dependency.dependency_name, packageId);
                        }
                    }));

    // Titles and descriptions alike: one parent row per package, and the
    // texts by locale under it, a later row of one locale winning.
    const auto readTexts = [&](const QString& parents, const QString& parentId, const QString& texts,
                               int Package::*parentRows, QMap<QString, QString> types::PackageProperties::*localized) {
        ParentIndex owners;
        Cursor parent{snapshot};
        note(forEachChildRow(connection, parents, {parentId, column::packageId}, parentId, ofPackages,
                        [&](const NativeRow& row) {
                            // Every parent row is counted, so a package with two title rows gets
                            // titleRows 2, which loadFailure reports.
                            const int packageId = int(row.integer(1));
                            if (Package* package = parent.find(packageId)) {
                                ++(package->*parentRows);
                                owners.add(int(row.integer(0)), packageId);
                            }
                        }));
        // Texts are selected through their parents, themselves selected through the packages: a
        // subselect nested in a subselect.
        const SubselectSpecification ofParents(parentId, parents, parentId, ofPackages, access);
        Cursor owner{snapshot};
        note(forEachChildRow(connection, texts, {parentId, column::locale, column::value}, column::stringId, ofParents,
                        [&](const NativeRow& row) {
                            // Column 0 of a text row is its parent id, which ownerOf maps back to
                            // the package.
                            const int packageId = owners.ownerOf(int(row.integer(0)));
                            if (Package* package = owner.find(packageId)) {
                                (package->properties.*localized).insert(row.text(1), row.text(2));
                            }
                        }));
    };
    readTexts(table::titles, column::titleId, table::localizedTitles, &Package::titleRows,
              &types::PackageProperties::titles);
    readTexts(table::descriptions, column::descriptionId, table::localizedDescriptions, &Package::descriptionRows,
              &types::PackageProperties::descriptions);

    // Rows that are kept whole, each with its package.
    const auto keepWith = [&snapshot](auto member) {
        // Each returned lambda owns its own mutable Cursor, so every table keeps its own position.
        return [cursor = Cursor{snapshot}, member](auto&& row) mutable {
            if (Package* package = cursor.find(row.package_id))
                (package->*member).push_back(std::move(row));
        };
    };
    // A table not asked for is never queried, and that vector stays empty for every package.
    if (contents.installations)
        note(forEachRecord<InstalledInfoRow>(connection, table::installedInfo, column::infoId, ofPackages,
                                             keepWith(&Package::installations)));
    if (contents.installedFiles)
        note(forEachRecord<FileRow>(connection, table::files, column::fileId, ofPackages,
                                    keepWith(&Package::files)));
    if (contents.offers)
        note(forEachRecord<RepositoryInfoRow>(connection, table::repositoryInfo, column::infoId, ofPackages,
                                              keepWith(&Package::offers)));
    return snapshot;
}

const PackageSnapshot::Package* PackageSnapshot::find(int packageId) const
{
    const std::size_t index = indexOf(packageId);
    // indexOf returns packages.size() for an id that was not read, which becomes null here.
    return index < packages.size() ? &packages[index] : nullptr;
}

std::size_t PackageSnapshot::indexOf(int packageId) const
{
    const auto found = std::lower_bound(packages.cbegin(), packages.cend(), packageId,
                                        [](const Package& package, int id) { return package.id < id; });
    // Bisection by id: with ids [4,5,9], looking up 5 gives index 1, and looking up 6 gives 3, the
    // size.
    return found != packages.cend() && found->id == packageId ? std::size_t(found - packages.cbegin())
                                                               : packages.size();
}

PackageSnapshot::Package* PackageSnapshot::Cursor::find(int packageId)
{
    std::deque<Package>& packages = snapshot.packages;
    // Rows come in about package order, so the last match and the one after it are tried first.
    // With ids [4,5,9], rows for 4, 4, 5 hit index 0, then 0 again, then 1, with no bisection.
    for (const std::size_t index : {last, last + 1}) {
        if (index < packages.size() && packages[index].id == packageId) {
            last = index;
            return &packages[index];
        }
    }
    // Otherwise it falls back to bisection and moves the cursor to the match.
    const std::size_t index = snapshot.indexOf(packageId);
    if (index == packages.size())
        return nullptr;
    last = index;
    return &packages[index];
}

const PackageSnapshot::NameIndex& PackageSnapshot::names() const
{
    // The index is built on the first call through the mutable member. Ids per name come out
    // ascending because packages are walked in order.
    if (!nameIndex) {
        NameIndex& index = nameIndex.emplace();
        for (const Package& package : packages)
            index.packages[package.properties.name].push_back(package.id);
        // A package that lists one name twice appears twice under that name.
        for (const auto& [name, packageId] : dependencies)
            index.dependents[name].push_back(packageId);
    }
    return *nameIndex;
}

std::vector<int> PackageSnapshot::packageIds(PackageFilter filter) const
{
    std::vector<int> ids;
    for (const Package& package : packages) {
        if (package.is(filter))
            ids.push_back(package.id);
    }
    return ids;
}

std::vector<int> PackageSnapshot::findPackageIds(const QString& name, PackageFilter filter) const
{
    std::vector<int> ids;
    for (const int id : names().packages.value(name)) {
        // find cannot return null here, since every id in the index came from packages.
        if (find(id)->is(filter))
            ids.push_back(id);
    }
    return ids;
}

std::vector<int> PackageSnapshot::findDependentPackageIds(const QString& dependencyName) const
{
    // QHash::value gives an empty vector for a name no package lists.
    return names().dependents.value(dependencyName);
}

const PackageSnapshot::Package* PackageSnapshot::loadable(int packageId) const
{
    const Package* package = find(packageId);
    // PackageRecord::loaded decides whether the record counts as loadable.
    if (!package || !package->loaded())
        return nullptr;
    return package;
}

const types::PackageProperties* PackageSnapshot::properties(int packageId) const
{
    const Package* package = loadable(packageId);
    return package ? &package->properties : nullptr;
}

std::optional<types::PackageProperties> PackageSnapshot::loadPackage(int packageId) const
{
    const Package* package = loadable(packageId);
    if (!package)
        return std::nullopt;
    return package->properties;
}

const PackageSnapshot::Package* PackageSnapshot::installed(int packageId) const
{
    const Package* package = loadable(packageId);
    // A package with zero installation rows, or more than one, gives null.
    return package && package->installations.size() == 1 ? package : nullptr;
}

std::optional<InstalledPackage> PackageSnapshot::loadInstalledPackage(int packageId) const
{
    const Package* package = installed(packageId);
    if (!package)
        return std::nullopt;

    const InstalledInfoRow& info = package->installations.front();
    InstalledPackage installed;
    installed.properties = package->properties;
    // An unparsable date gives an invalid QDateTime, and an unknown reason falls back to
    // ManualInstallation.
    installed.installedDate = QDateTime::fromString(info.installed_date, Qt::ISODate);
    installed.installedReason = types::installEventSourceFromString(info.installed_reason)
                                    .value_or(types::InstallEventSource::ManualInstallation);
    installed.installedSize = info.installed_size;
    // files is empty when installedFiles was not asked for. A row with an unknown directory key is
    // logged and skipped, and the remaining files are kept.
    for (const FileRow& row : package->files) {
        const std::optional<types::DirectoryKey> key = types::directoryKeyFromString(row.root_directory_key);
        if (!key) {
            qCCritical(lcPkgReg) << "DB contains invalid directory key" << row.root_directory_key
                                 << "for package" << installed.properties.name;
            continue;
        }
        installed.files.push_back({row.subpath, *key, row.is_link != 0});
    }
    return installed;
}

std::optional<repocomm::RepositoryPackage> PackageSnapshot::loadRepositoryPackage(int packageId) const
{
    const Package* package = loadable(packageId);
    // The offer must be exactly one row.
    if (!package || package->offers.size() != 1)
        return std::nullopt;
    // Read as update read it before it stored it, so that a location that
    // an older version stored, or a hand, is fetched as it reads or not at
    // all.
    const QString& location = package->offers.front().location;
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(location);
    if (!url) {
        const types::PackageProperties& offered = package->properties;
        // The package id is recorded, so the warning appears once per package for the life of this
        // snapshot; the set is mutable because the method is const.
        if (!refusedLocations.contains(packageId)) {
            refusedLocations.insert(packageId);
            qCWarning(lcPkgReg).noquote()
                << QStringLiteral("The location \"%1\" of the file of %2 %3 (%4) that the registry offers %5; nothing "
                                  "is fetched from it: update reads the repositories' lists anew.")
                       .arg(util::refusedUrlText(location), offered.name, offered.version, offered.architecture,
                            util::urlFaultText(url.error()));
        }
        return std::nullopt;
    }
    return repocomm::RepositoryPackage{package->properties, *url};
}

std::optional<QString> PackageSnapshot::loadFailure(int packageId, bool installation) const
{
    // For example, a count of 2 with "title" gives "the registry holds 2 title records for it,
    // where one belongs".
    const auto rows = [](qsizetype count, const char* what) {
        return std::optional(QStringLiteral("the registry holds %1 %2 records for it, where one belongs")
                                 .arg(count)
                                 .arg(QLatin1String(what)));
    };
    const Package* package = find(packageId);
    if (!package)
        return QStringLiteral("the registry holds no record for it");
    // When the installation is asked about and the package is not of the installed type, nothing
    // further is checked.
    if (installation && package->type != packageType::installed)
        return std::nullopt;
    if (package->titleRows != 1)
        return rows(package->titleRows, "title");
    if (package->descriptionRows != 1)
        return rows(package->descriptionRows, "description");
    // Installation rows are counted only when installation is true, and only if the title and
    // description counts passed.
    if (installation && package->installations.size() != 1)
        return rows(qsizetype(package->installations.size()), "installation");
    return std::nullopt;
}

} // namespace zentor::registry

/*
 * Answers the registry's questions about package ids: by name, by newest version, by dependency,
 * by a regular expression over names, titles and descriptions, by owned file, or all of them. The
 * type filter goes into SQL through packagesOfType, so rows of other types are never fetched.
 * Methods that return expected report a driver failure as SqlError. The plain vector methods
 * return whatever select gives.
 */
#include "registry/package_registry.h"

#include "registry/registry_helpers.h"
#include "registry/registry_names.h"
#include "sql/native_rows.h"
#include "sql/statement_exec.h"
#include "version/version.h"

#include <QSet>
#include <QSqlQuery>
#include <QVersionNumber>

#include <algorithm>
#include <tuple>

namespace zentor::registry {

namespace {

using dovrel4::repo::NativeRow;

// Double quotes make a name a SQL identifier, so a table or column name is read as a name even
// when it matches a keyword.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

bool matches(const QRegularExpression& expression, const QString& text)
{
    return expression.match(text).hasMatch();
}

} // namespace

// The project's version parser is used when it accepts both texts. If either text fails to parse,
// both fall back to QVersionNumber, which compares the leading numeric parts. Example: "1.10"
// against "1.9" is newer, since 10 > 9.
bool isNewerVersion(const QString& candidate, const QString& best)
{
    const std::optional<version::Version> candidateVersion = version::try_parse(candidate.toStdString());
    const std::optional<version::Version> bestVersion = version::try_parse(best.toStdString());
    if (candidateVersion && bestVersion)
        return *bestVersion < *candidateVersion;
    return QVersionNumber::compare(QVersionNumber::fromString(best), QVersionNumber::fromString(candidate)) < 0;
}

std::vector<int> PackageRegistry::findPackageIds(const QString& name, PackageFilter filter) const
{
    dovrel4::repo::GenericSpecification specification = packagesOfType(filter);
    // The name condition is placed ahead of the type conditions that packagesOfType added.
    specification.conditions.insert(specification.conditions.begin(), {column::name, name});
    return packageIdsOf(packagesTable(connection).select(specification));
}

std::expected<bool, err::Error> PackageRegistry::hasPackages(PackageFilter filter) const
{
    const auto rows = packagesTable(connection).selectChecked(packagesOfType(filter), 1);
    if (!rows)
        return std::unexpected(err::Error{err::ErrorCode::SqlError, rows.error().text()});
    // The read asks for one row at most, so any row at all answers yes.
    return !rows->empty();
}

std::optional<int> PackageRegistry::findNewestPackageId(const QString& name,
                                                        PackageFilter filter) const
{
    dovrel4::repo::GenericSpecification ofName = packagesOfType(filter);
    ofName.addCondition({column::name, name});
    // The snapshot holds the packages of that name and type alone.
    const PackageSnapshot candidates = PackageSnapshot::read(connection, ofName, {}, PackageSnapshot::Breadth::Few);
    std::optional<int> newestId;
    QString newestVersion;
    for (const int id : candidates.packageIds(PackageFilter::Any)) {
        const std::optional<types::PackageProperties> package = candidates.loadPackage(id);
        // A candidate whose record does not load is skipped rather than compared.
        if (!package)
            continue;
        // Equal versions keep the entry found first.
        if (!newestId || isNewerVersion(package->version, newestVersion)) {
            newestId = id;
            newestVersion = package->version;
        }
    }
    return newestId;
}

std::expected<std::vector<int>, err::Error> PackageRegistry::findDependentPackageIds(
    const QString& dependencyName) const
{
    const auto rows = dependenciesTable(connection).selectChecked(rowsWhere(column::dependencyName, dependencyName));
    if (!rows)
        return std::unexpected(err::Error{err::ErrorCode::SqlError, rows.error().text()});
    return packageIdsOf(*rows);
}

std::expected<std::vector<int>, err::Error> PackageRegistry::searchPackageIds(const QRegularExpression& expression,
                                                                             PackageFilter filter,
                                                                             std::size_t atMost) const
{
    const dovrel4::repo::GenericSpecification ofType = packagesOfType(filter);
    QSet<int> found;
    // Each read stops once more than atMost packages are found: the names
    // first, which is quick, then the titles and descriptions. A text can only
    // bring in its own package, so only the texts of packages of the type are
    // read, each with its package's id, in one pass over the registry's
    // largest tables.
    std::vector<dovrel4::repo::Statement> reads{dovrel4::repo::selectStatement(
        table::packages, quoted(column::packageId) + QStringLiteral(", ") + quoted(column::name), ofType, -1,
        std::nullopt)};
    // Each tuple names the parent table, its localized table and the column joining them. The
    // joined "packages" table lets ofType's where clause keep only texts of packages of the
    // filter's type.
    for (const auto& [owner, localized, ownerId] :
         {std::tuple{table::titles, table::localizedTitles, column::titleId},
          std::tuple{table::descriptions, table::localizedDescriptions, column::descriptionId}}) {
        const QString head =
            QStringLiteral("select %1.%4, %2.%5 from %2 join %1 on %1.%6 = %2.%6 join %3 on %3.%4 = %1.%4")
                .arg(quoted(owner), quoted(localized), quoted(table::packages), quoted(column::packageId),
                     quoted(column::value), quoted(ownerId));
        reads.push_back(dovrel4::repo::appendWhereClause(head, ofType));
    }
    for (const dovrel4::repo::Statement& read : reads) {
        dovrel4::repo::NativeCursor rows(read, connection);
        // The size test comes before next(), so reading stops once found holds atMost + 1 ids.
        // Example: atMost 10 ends with 11 ids, which tells the caller that more matched. Later
        // reads then fetch no rows, since the test already fails.
        while (std::size_t(found.size()) <= atMost && rows.next()) {
            if (matches(expression, rows.row().text(1)))
                found.insert(int(rows.row().integer(0)));
        }
        // A failed read ends the search with the cursor's message, and ids found so far are
        // dropped.
        if (rows.failure())
            return std::unexpected(err::Error{err::ErrorCode::SqlError, *rows.failure()});
    }
    // QSet keeps no order, so the ids are sorted ascending to give a stable result.
    std::vector<int> ids(found.cbegin(), found.cend());
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int> PackageRegistry::findFileOwnerIds(types::DirectoryKey rootDirectoryKey, const QString& subpath) const
{
    // The directory key is stored as its text form, and both conditions must match.
    return packageIdsOf(filesTable(connection).select(dovrel4::repo::GenericSpecification{
        {column::rootDirectoryKey, types::directoryKeyToString(rootDirectoryKey)}, {column::subpath, subpath}}));
}

std::vector<int> PackageRegistry::allPackageIds() const
{
    return packageIdsOf(packagesTable(connection).select(dovrel4::repo::GenericSpecification{}));
}

} // namespace zentor::registry

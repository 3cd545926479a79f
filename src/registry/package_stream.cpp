#include "registry/package_stream.h"

#include "registry/registry_names.h"
#include "registry/row_columns.h"
#include "sql/repository.h"
#include "sql/row_view.h"

#include <algorithm>
#include <utility>

namespace zentor::registry {

namespace {

using dovrel4::repo::NativeRow;
using dovrel4::repo::Statement;

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The select's head, the where clause and the order, which the reads merge
// by: package id first.
Statement ordered(const QString& head, const Statement& where, const QStringList& order)
{
    QString text = head;
    if (!where.text.isEmpty())
        text += QLatin1Char(' ') + where.text;
    return {text + QStringLiteral(" order by ") + order.join(QStringLiteral(", ")) + QLatin1Char(';'), where.bindings};
}

// A package's parent rows of titles or descriptions, each with its localized
// texts in the order they were written (a parent without texts comes once,
// with nulls): package id, parent id, string id, locale, value.
Statement textsSelect(const QString& parents, const QString& parentId, const QString& texts, const Statement& where)
{
    const QString head =
        QStringLiteral("select owner.%1, owner.%2, localized.%3, localized.%4, localized.%5 from %6 owner "
                       "left join %7 localized on localized.%2 = owner.%2")
            .arg(quoted(column::packageId), quoted(parentId), quoted(column::stringId), quoted(column::locale),
                 quoted(column::value), quoted(parents), quoted(texts));
    return ordered(head, where,
                   {QStringLiteral("owner.") + quoted(column::packageId), QStringLiteral("owner.") + quoted(parentId),
                    QStringLiteral("localized.") + quoted(column::stringId)});
}

} // namespace

std::optional<qint64> StreamedPackage::installedSize() const
{
    if (!loaded() || installedSizes.size() != 1)
        return std::nullopt;
    return installedSizes.front();
}

bool StreamedPackage::matches(const QRegularExpression& expression) const
{
    const auto matching = [&expression](const QString& text) { return expression.match(text).hasMatch(); };
    return matching(properties.name) || std::any_of(texts.cbegin(), texts.cend(), matching);
}

PackageStream::PackageRows::PackageRows(const Statement& statement, const dovrel4::util::DbConnection& connection)
    : cursor(statement, connection)
{
    advance();
}

bool PackageStream::PackageRows::at(int packageId)
{
    while (onRow && cursor.row().integer(0) < packageId)
        advance();
    return onRow && cursor.row().integer(0) == packageId;
}

PackageStream PackageStream::every(const dovrel4::util::DbConnection& connection)
{
    const dovrel4::repo::GenericSpecification all{};
    return PackageStream(connection,
                         dovrel4::repo::selectStatement(table::packages, QStringLiteral("*"), all, -1,
                                                        dovrel4::repo::OrderBy{column::packageId}),
                         {});
}

PackageStream PackageStream::selected(const dovrel4::util::DbConnection& connection,
                                      const dovrel4::repo::Specification& packages)
{
    return PackageStream(connection,
                         dovrel4::repo::selectStatement(table::packages, QStringLiteral("*"), packages, -1,
                                                        dovrel4::repo::OrderBy{column::packageId}),
                         dovrel4::repo::SubselectSpecification(column::packageId, table::packages, column::packageId,
                                                               packages, dovrel4::repo::RowAccess::ByIndex)
                             .whereClause(QString()));
}

PackageStream::PackageStream(const dovrel4::util::DbConnection& connection, const Statement& packageRows,
                             const Statement& ofPackages)
    : packages(packageRows, connection),
      dependencies(ordered(QStringLiteral("select %1, %2, %3, %4 from %5")
                               .arg(quoted(column::packageId), quoted(column::dependencyName),
                                    quoted(column::constraintOperator), quoted(column::constraintVersion),
                                    quoted(table::dependencies)),
                           ofPackages, {quoted(column::packageId), quoted(column::dependencyId)}),
                   connection),
      titles(textsSelect(table::titles, column::titleId, table::localizedTitles, ofPackages), connection),
      descriptions(textsSelect(table::descriptions, column::descriptionId, table::localizedDescriptions, ofPackages),
                   connection),
      // The package id first, as in the other reads, then the row whole.
      installations(ordered(QStringLiteral("select %1, * from %2")
                                .arg(quoted(column::packageId), quoted(table::installedInfo)),
                            ofPackages, {quoted(column::packageId), quoted(column::infoId)}),
                    connection)
{
}

std::optional<StreamedPackage> PackageStream::next()
{
    PackageRow row;
    if (stopped || !nextPackageRow(row)) {
        stopped = true;
        return std::nullopt;
    }
    StreamedPackage package;
    package.id = row.package_id;
    package.type = std::move(row.type);
    package.properties = propertiesFromRow(row, homepages);
    for (; dependencies.at(package.id); dependencies.advance()) {
        const NativeRow& found = dependencies.row();
        package.properties.dependencies.append(dependencyFromRow(
            {0, package.id, found.text(1), optionalText(found, 2), optionalText(found, 3)}));
    }
    takeTexts(titles, package.id, package.titleRows, package.properties.titles, package.texts);
    takeTexts(descriptions, package.id, package.descriptionRows, package.properties.descriptions, package.texts);
    takeInstallations(package);
    // A read that stopped part way may have left rows of this package out.
    if (failure()) {
        stopped = true;
        return std::nullopt;
    }
    return package;
}

std::optional<QString> PackageStream::failure() const
{
    for (const PackageRows* rows : {&packages, &dependencies, &titles, &descriptions, &installations}) {
        if (rows->failure())
            return rows->failure();
    }
    return std::nullopt;
}

bool PackageStream::nextPackageRow(PackageRow& row)
{
    while (packages.standsOnRow()) {
        const NativeRow& found = packages.row();
        if (!packageColumns)
            packageColumns.emplace(found.columnNames());
        const bool fits = readRow(dovrel4::repo::RowView(found, *packageColumns), row);
        packages.advance();
        if (fits)
            return true;
        dovrel4::repo::detail::warnUnreadableRow(table::packages);
    }
    return false;
}

void PackageStream::takeTexts(PackageRows& rows, int packageId, int& parentRows, QMap<QString, QString>& localized,
                              QStringList& texts)
{
    std::optional<qint64> parent;
    for (; rows.at(packageId); rows.advance()) {
        const NativeRow& found = rows.row();
        if (parent != found.integer(1)) {
            parent = found.integer(1);
            ++parentRows;
        }
        if (found.isNull(2))
            continue;
        const QString value = found.text(4);
        // A later text of one locale wins, as in the one-by-one loads.
        localized.insert(found.text(3), value);
        texts.append(value);
    }
}

void PackageStream::takeInstallations(StreamedPackage& package)
{
    for (; installations.at(package.id); installations.advance()) {
        const NativeRow& found = installations.row();
        if (!installationColumns)
            installationColumns.emplace(found.columnNames());
        InstalledInfoRow info{};
        if (readRow(dovrel4::repo::RowView(found, *installationColumns), info))
            package.installedSizes.push_back(info.installed_size);
        else
            dovrel4::repo::detail::warnUnreadableRow(table::installedInfo);
    }
}

} // namespace zentor::registry

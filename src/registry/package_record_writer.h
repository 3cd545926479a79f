#pragma once

#include "registry/registry_error.h"
#include "sql/db_connection.h"
#include "sql/prepared_insert.h"
#include "types/package_properties.h"
#include "types/repository_package.h"

#include <QString>

#include <expected>

namespace zentor::registry {

// Writes package records: a "packages" row with its dependencies, one titles
// and one descriptions row and their localized texts; and offered packages,
// a record with the "repository_info" row of its download location. Each
// table's insert is prepared once and bound anew for every row, so that a
// list of a million packages costs no statement text per row. Writes inside
// the caller's transaction, which rolls back what a failed package left.
class PackageRecordWriter {
public:
    explicit PackageRecordWriter(const dovrel4::util::DbConnection& connection);

    // The new "package_id".
    std::expected<int, err::Error> writePackage(const types::PackageProperties& properties, const QString& type);
    // The package's URL is stored without its login.
    std::expected<int, err::Error> writeOffered(const repocomm::RepositoryPackage& package);

private:
    enum class LocalizedWrite { Done, ParentFailed, TextsFailed };

    LocalizedWrite writeLocalizedTexts(dovrel4::repo::PreparedInsert& parents, dovrel4::repo::PreparedInsert& texts,
                                       int packageId, const QMap<QString, QString>& localized);

    dovrel4::repo::PreparedInsert packages;
    dovrel4::repo::PreparedInsert dependencies;
    dovrel4::repo::PreparedInsert titles;
    dovrel4::repo::PreparedInsert localizedTitles;
    dovrel4::repo::PreparedInsert descriptions;
    dovrel4::repo::PreparedInsert localizedDescriptions;
    dovrel4::repo::PreparedInsert offers;
};

} // namespace zentor::registry

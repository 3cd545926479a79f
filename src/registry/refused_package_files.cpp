#include "registry/package_registry.h"

#include "registry/optional_tables.h"
#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

// The table of package files that runs refused, outside the numbered schema
// (see optional_tables.h).
namespace zentor::registry {

namespace {

std::optional<QSqlError> createRefusedFilesTable(const dovrel4::util::DbConnection& connection)
{
    return makeTable(connection,
                     QStringLiteral("create table if not exists \"%1\" (\"%2\" integer primary key not null, "
                                    "\"%3\" text not null, \"%4\" text not null, \"%5\" text not null, "
                                    "\"%6\" text not null, \"%7\" integer default null);")
                         .arg(table::refusedPackageFiles, column::entryId, column::packageName, column::version,
                              column::location, column::reason, column::downloadSize));
}

// The entries of the package's name.
std::vector<int> entriesNamed(const std::vector<RefusedPackageFile>& entries, const QString& name)
{
    std::vector<int> ids;
    for (const RefusedPackageFile& entry : entries) {
        if (entry.package_name == name)
            ids.push_back(entry.entry_id);
    }
    return ids;
}

} // namespace

std::expected<std::vector<RefusedPackageFile>, err::Error> PackageRegistry::refusedPackageFiles() const
{
    return entriesOf<RefusedPackageFile>(connection, table::refusedPackageFiles,
                                         QStringLiteral("Failed to read the package files that runs refused"));
}

std::optional<err::Error> PackageRegistry::recordRefusedPackageFile(const RefusedPackageFile& entry)
{
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return beginTransactionError();
    if (const std::optional<QSqlError> failure = createRefusedFilesTable(connection))
        return tableError(QStringLiteral("Failed to make the table of refused package files"), *failure);
    // The newest refusal of a name is the one that counts.
    if (std::optional<err::Error> failure = deleteRefusedPackageFiles(entry.package_name))
        return failure;
    if (dovrel4::repo::Repository<RefusedPackageFile>(connection, table::refusedPackageFiles)
            .insert({entry}, {}, &RefusedPackageFile::entry_id)
            .size() != 1)
        return sqlError(QStringLiteral("Failed to record the refused package file."));
    if (!transaction.commit())
        return sqlError(QStringLiteral("Failed to record the refused package file: ") + transaction.failure());
    return std::nullopt;
}

std::optional<err::Error> PackageRegistry::forgetRefusedPackageFiles(const QString& name)
{
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return beginTransactionError();
    if (std::optional<err::Error> failure = deleteRefusedPackageFiles(name))
        return failure;
    if (!transaction.commit())
        return sqlError(QStringLiteral("Failed to forget refused package files: ") + transaction.failure());
    return std::nullopt;
}

std::optional<err::Error> PackageRegistry::deleteRefusedPackageFiles(const QString& name)
{
    const std::expected<std::vector<RefusedPackageFile>, err::Error> entries = refusedPackageFiles();
    if (!entries)
        return entries.error();
    if (!deleteEntries<RefusedPackageFile>(connection, table::refusedPackageFiles, entriesNamed(*entries, name)))
        return sqlError(QStringLiteral("Failed to forget refused package files."));
    return std::nullopt;
}

} // namespace zentor::registry

/*
 * Keeps the table of files that uninstalls left in place: it reads every entry, adds those of one
 * uninstall and forgets entries by place. A place is the pair of the root's key text and the
 * subpath. Adding first forgets every entry at the places it adds, inside the same transaction, so
 * each place keeps the entry of the newest uninstall. Forgetting reads the whole table, picks the
 * matching ids in memory and deletes them.
 */
#include "registry/package_registry.h"

#include "registry/optional_tables.h"
#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

#include <QPair>
#include <QSet>

// The table of the files that uninstalls left in place, outside the
// numbered schema (see optional_tables.h).
namespace zentor::registry {

namespace {

std::optional<QSqlError> createLeftFilesTable(const dovrel4::util::DbConnection& connection)
{
    // With "if not exists" each add can call this; every column but the file identity is not null.
    return makeTable(connection,
                     QStringLiteral("create table if not exists \"%1\" (\"%2\" integer primary key not null, "
                                    "\"%3\" text not null, \"%4\" text not null, \"%5\" text not null, "
                                    "\"%6\" text not null, \"%7\" text default null);")
                         .arg(table::leftFiles, column::entryId, column::packageName, column::rootDirectoryKey,
                              column::subpath, column::cause, column::fileIdentity));
}

using PlaceKey = QPair<QString, QString>;

// The entries standing for any of the places.
std::vector<int> entriesAt(const std::vector<LeftFileEntry>& entries, const QSet<PlaceKey>& places)
{
    std::vector<int> ids;
    for (const LeftFileEntry& entry : entries) {
        // Both parts must match: the same subpath under another root key is another place.
        if (places.contains({entry.root_directory_key, entry.subpath}))
            ids.push_back(entry.entry_id);
    }
    return ids;
}

} // namespace

std::expected<std::vector<LeftFileEntry>, err::Error> PackageRegistry::leftFiles() const
{
    return entriesOf<LeftFileEntry>(connection, table::leftFiles,
                                    QStringLiteral("Failed to read the files that uninstalls left"));
}

std::optional<err::Error> PackageRegistry::addLeftFiles(const std::vector<LeftFileEntry>& entries,
                                                        const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return beginTransactionError();
    // An empty list returns before the table is made or anything is deleted.
    if (entries.empty())
        return std::nullopt;
    if (const std::optional<QSqlError> failure = createLeftFilesTable(connection))
        return tableError(QStringLiteral("Failed to make the table of files that uninstalls left"), *failure);
    // One entry per place: the newest uninstall is the one that left it.
    QSet<PlaceKey> places;
    for (const LeftFileEntry& entry : entries)
        places.insert({entry.root_directory_key, entry.subpath});
    // The old entries at these places go before the insert, so an uninstall replaces what an
    // earlier one recorded there.
    if (std::optional<err::Error> failure = forgetLeftFilesAt(places, transaction))
        return failure;
    const dovrel4::repo::Repository<LeftFileEntry> table(connection, table::leftFiles);
    // entry_id is left out so the database assigns it; fewer ids than entries fail the add.
    if (table.insert(entries, {}, &LeftFileEntry::entry_id).size() != entries.size())
        return sqlError(QStringLiteral("Failed to record the files that the uninstall left."));
    return std::nullopt;
}

std::optional<err::Error> PackageRegistry::forgetLeftFiles(const std::vector<InstalledFile>& files,
                                                           const dovrel4::util::TransactionGuard& transaction)
{
    QSet<PlaceKey> places;
    // The root key becomes the same text that left file entries hold, so an install's files match
    // the places where they were left.
    for (const InstalledFile& file : files)
        places.insert({types::directoryKeyToString(file.rootDirectoryKey), file.subpath});
    return forgetLeftFilesAt(places, transaction);
}

std::optional<err::Error> PackageRegistry::forgetLeftFilesAt(const QSet<QPair<QString, QString>>& places,
                                                             const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return beginTransactionError();
    // The whole table is read; which entries go is decided in memory.
    const std::expected<std::vector<LeftFileEntry>, err::Error> entries = leftFiles();
    if (!entries)
        return entries.error();
    if (!deleteEntries<LeftFileEntry>(connection, table::leftFiles, entriesAt(*entries, places)))
        return sqlError(QStringLiteral("Failed to forget the files that uninstalls left."));
    return std::nullopt;
}

} // namespace zentor::registry

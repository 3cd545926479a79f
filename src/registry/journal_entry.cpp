/*
 * Maps a JournalEntry to and from the journal table's columns: columnMap builds the name-to-value
 * map for a write, leaving out the member given as leftOut, and readRow fills an entry from a row
 * and returns the reader's ok().
 */
#include "registry/journal_entry.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::registry {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

QVariantMap columnMap(const JournalEntry& entry, int JournalEntry::*leftOut)
{
    return ColumnMapWriter<JournalEntry>(entry, leftOut)
        .add(column::entryId, &JournalEntry::entry_id)
        .add(column::format, &JournalEntry::format)
        .add(column::packageName, &JournalEntry::package_name)
        .add(column::content, &JournalEntry::content)
        .add(column::originIdentities, &JournalEntry::origin_identities)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, JournalEntry& entry)
{
    // The names must be those that createJournalTable gives the columns.
    return ColumnReader(view)
        .read(column::entryId, entry.entry_id)
        .read(column::format, entry.format)
        .read(column::packageName, entry.package_name)
        .read(column::content, entry.content)
        .read(column::originIdentities, entry.origin_identities)
        .ok();
}

} // namespace zentor::registry

/*
 * Maps a LeftFileEntry to and from the columns of the left files table: columnMap builds the map
 * for a write without the member given as leftOut, and readRow fills an entry from a row and
 * returns the reader's ok().
 */
#include "registry/left_file_entry.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::registry {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

QVariantMap columnMap(const LeftFileEntry& entry, int LeftFileEntry::*leftOut)
{
    return ColumnMapWriter<LeftFileEntry>(entry, leftOut)
        .add(column::entryId, &LeftFileEntry::entry_id)
        .add(column::packageName, &LeftFileEntry::package_name)
        .add(column::rootDirectoryKey, &LeftFileEntry::root_directory_key)
        .add(column::subpath, &LeftFileEntry::subpath)
        .add(column::cause, &LeftFileEntry::cause)
        .add(column::fileIdentity, &LeftFileEntry::file_identity)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, LeftFileEntry& entry)
{
    // The names must be those that createLeftFilesTable gives the columns, where only the file
    // identity may be null.
    return ColumnReader(view)
        .read(column::entryId, entry.entry_id)
        .read(column::packageName, entry.package_name)
        .read(column::rootDirectoryKey, entry.root_directory_key)
        .read(column::subpath, entry.subpath)
        .read(column::cause, entry.cause)
        .read(column::fileIdentity, entry.file_identity)
        .ok();
}

} // namespace zentor::registry

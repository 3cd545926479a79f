/*
 * Maps WorkingFileEntry to and from the columns of "working_files", listing its five columns in
 * the same order for writing and reading. leftOut lets an insert skip entry_id so that the
 * database assigns it.
 */
#include "registry/working_file_entry.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::registry {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

QVariantMap columnMap(const WorkingFileEntry& entry, int WorkingFileEntry::*leftOut)
{
    return ColumnMapWriter<WorkingFileEntry>(entry, leftOut)
        .add(column::entryId, &WorkingFileEntry::entry_id)
        .add(column::temporaryFolder, &WorkingFileEntry::temporary_folder)
        .add(column::temporaryFolderIdentity, &WorkingFileEntry::temporary_folder_identity)
        .add(column::path, &WorkingFileEntry::path)
        .add(column::emptyFolderOnly, &WorkingFileEntry::empty_folder_only)
        .map();
}

// False when a required column is missing or NULL. A NULL temporary_folder_identity, as in rows of
// programs that did not write it, leaves the optional empty.
bool readRow(const dovrel4::repo::RowView& view, WorkingFileEntry& entry)
{
    return ColumnReader(view)
        .read(column::entryId, entry.entry_id)
        .read(column::temporaryFolder, entry.temporary_folder)
        .read(column::temporaryFolderIdentity, entry.temporary_folder_identity)
        .read(column::path, entry.path)
        .read(column::emptyFolderOnly, entry.empty_folder_only)
        .ok();
}

} // namespace zentor::registry

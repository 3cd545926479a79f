/*
 * Maps four small row types to and from their columns: each columnMap builds the map for a write
 * without the member given as leftOut, and each readRow fills a row and returns the reader's ok().
 * The meta rows and the setting rows are both key and value pairs, under different column names;
 * the push rows carry a package name alone and the priority rows a priority alone.
 */
#include "registry/meta_rows.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::registry {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

// The columns here are metaKey and metaValue, not the key and value columns that SettingRow uses.
QVariantMap columnMap(const RegistryMetaRow& row, int RegistryMetaRow::*leftOut)
{
    return ColumnMapWriter<RegistryMetaRow>(row, leftOut)
        .add(column::metaKey, &RegistryMetaRow::meta_key)
        .add(column::metaValue, &RegistryMetaRow::meta_value)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, RegistryMetaRow& row)
{
    return ColumnReader(view)
        .read(column::metaKey, row.meta_key)
        .read(column::metaValue, row.meta_value)
        .ok();
}

QVariantMap columnMap(const SettingRow& row, int SettingRow::*leftOut)
{
    return ColumnMapWriter<SettingRow>(row, leftOut)
        .add(column::key, &SettingRow::key)
        .add(column::value, &SettingRow::value)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, SettingRow& row)
{
    return ColumnReader(view).read(column::key, row.key).read(column::value, row.value).ok();
}

QVariantMap columnMap(const RepositoryPushRow& row, int RepositoryPushRow::*leftOut)
{
    return ColumnMapWriter<RepositoryPushRow>(row, leftOut)
        .add(column::packageName, &RepositoryPushRow::package_name)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, RepositoryPushRow& row)
{
    return ColumnReader(view).read(column::packageName, row.package_name).ok();
}

QVariantMap columnMap(const RepositoryPushPriorityRow& row,
                      int RepositoryPushPriorityRow::*leftOut)
{
    return ColumnMapWriter<RepositoryPushPriorityRow>(row, leftOut)
        .add(column::priority, &RepositoryPushPriorityRow::priority)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, RepositoryPushPriorityRow& row)
{
    return ColumnReader(view).read(column::priority, row.priority).ok();
}

} // namespace zentor::registry

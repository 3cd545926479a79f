#include "registry/refused_package_file.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::registry {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

QVariantMap columnMap(const RefusedPackageFile& entry, int RefusedPackageFile::*leftOut)
{
    return ColumnMapWriter<RefusedPackageFile>(entry, leftOut)
        .add(column::entryId, &RefusedPackageFile::entry_id)
        .add(column::packageName, &RefusedPackageFile::package_name)
        .add(column::version, &RefusedPackageFile::version)
        .add(column::location, &RefusedPackageFile::location)
        .add(column::reason, &RefusedPackageFile::reason)
        .add(column::downloadSize, &RefusedPackageFile::download_size)
        .map();
}

bool readRow(const dovrel4::repo::RowView& view, RefusedPackageFile& entry)
{
    return ColumnReader(view)
        .read(column::entryId, entry.entry_id)
        .read(column::packageName, entry.package_name)
        .read(column::version, entry.version)
        .read(column::location, entry.location)
        .read(column::reason, entry.reason)
        .read(column::downloadSize, entry.download_size)
        .ok();
}

} // namespace zentor::registry

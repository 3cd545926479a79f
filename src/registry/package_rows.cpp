/*
 * Converts each package-table row record to a column map for writing and fills it back from a row
 * view when reading. Each record has one columnMap and one readRow, and both name the record's
 * columns in the same order as its rowColumns overload in package_rows.h. A column added to a
 * table must therefore be added in all three places. PackageSnapshot calls readRow through
 * forEachRecord for the rows it keeps whole, and it skips a row whose readRow gives false.
 */
#include "registry/package_rows.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::registry {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

// The map pairs each column name with the member's value through ColumnMapWriter, nine columns in
// table order. The int member given as leftOut goes to the writer together with the row. homepage
// and license are optionals, so they may carry no value.
QVariantMap columnMap(const PackageRow& row, int PackageRow::*leftOut)
{
    return ColumnMapWriter<PackageRow>(row, leftOut)
        .add(column::packageId, &PackageRow::package_id)
        .add(column::type, &PackageRow::type)
        .add(column::architecture, &PackageRow::architecture)
        .add(column::homepage, &PackageRow::homepage)
        .add(column::license, &PackageRow::license)
        .add(column::name, &PackageRow::name)
        .add(column::version, &PackageRow::version)
        .add(column::installSize, &PackageRow::install_size)
        .add(column::downloadSize, &PackageRow::download_size)
        .map();
}

// Every read is chained, and only the final ok() decides the result. When it is false,
// forEachRecord drops the row with a warning instead of handing a partly filled record on.
bool readRow(const dovrel4::repo::RowView& view, PackageRow& row)
{
    return ColumnReader(view)
        .read(column::packageId, row.package_id)
        .read(column::type, row.type)
        .read(column::architecture, row.architecture)
        .read(column::homepage, row.homepage)
        .read(column::license, row.license)
        .read(column::name, row.name)
        .read(column::version, row.version)
        .read(column::installSize, row.install_size)
        .read(column::downloadSize, row.download_size)
        .ok();
}

// installed_date and installed_reason stay plain text here; loadInstalledPackage parses them
// later, as an ISO date and an install event source.
QVariantMap columnMap(const InstalledInfoRow& row, int InstalledInfoRow::*leftOut)
{
    return ColumnMapWriter<InstalledInfoRow>(row, leftOut)
        .add(column::infoId, &InstalledInfoRow::info_id)
        .add(column::packageId, &InstalledInfoRow::package_id)
        .add(column::installedDate, &InstalledInfoRow::installed_date)
        .add(column::installedReason, &InstalledInfoRow::installed_reason)
        .add(column::installedSize, &InstalledInfoRow::installed_size)
        .map();
}

// This is the reader behind forEachRecord<InstalledInfoRow>, whose rows PackageSnapshot keeps as a
// package's installations.
bool readRow(const dovrel4::repo::RowView& view, InstalledInfoRow& row)
{
    return ColumnReader(view)
        .read(column::infoId, row.info_id)
        .read(column::packageId, row.package_id)
        .read(column::installedDate, row.installed_date)
        .read(column::installedReason, row.installed_reason)
        .read(column::installedSize, row.installed_size)
        .ok();
}

// location is kept as stored text; loadRepositoryPackage reads it as a URL only when it is loaded.
QVariantMap columnMap(const RepositoryInfoRow& row, int RepositoryInfoRow::*leftOut)
{
    return ColumnMapWriter<RepositoryInfoRow>(row, leftOut)
        .add(column::infoId, &RepositoryInfoRow::info_id)
        .add(column::packageId, &RepositoryInfoRow::package_id)
        .add(column::location, &RepositoryInfoRow::location)
        .add(column::size, &RepositoryInfoRow::size)
        .map();
}

// This is the reader behind forEachRecord<RepositoryInfoRow>, which fills a package's offers.
bool readRow(const dovrel4::repo::RowView& view, RepositoryInfoRow& row)
{
    return ColumnReader(view)
        .read(column::infoId, row.info_id)
        .read(column::packageId, row.package_id)
        .read(column::location, row.location)
        .read(column::size, row.size)
        .ok();
}

// The two constraint columns are optionals. PackageSnapshot::read builds DependencyRow by column
// position instead of through readRow, so both paths must agree on these columns.
QVariantMap columnMap(const DependencyRow& row, int DependencyRow::*leftOut)
{
    return ColumnMapWriter<DependencyRow>(row, leftOut)
        .add(column::dependencyId, &DependencyRow::dependency_id)
        .add(column::packageId, &DependencyRow::package_id)
        .add(column::dependencyName, &DependencyRow::dependency_name)
        .add(column::constraintOperator, &DependencyRow::constraint_operator)
        .add(column::constraintVersion, &DependencyRow::constraint_version)
        .map();
}

// This reader fills dependency_id as well; the positional read in PackageSnapshot leaves that
// field at 0.
bool readRow(const dovrel4::repo::RowView& view, DependencyRow& row)
{
    return ColumnReader(view)
        .read(column::dependencyId, row.dependency_id)
        .read(column::packageId, row.package_id)
        .read(column::dependencyName, row.dependency_name)
        .read(column::constraintOperator, row.constraint_operator)
        .read(column::constraintVersion, row.constraint_version)
        .ok();
}

// A title row carries only ids. Its texts are in the localized rows that point back to it through
// title_id.
QVariantMap columnMap(const TitleRow& row, int TitleRow::*leftOut)
{
    return ColumnMapWriter<TitleRow>(row, leftOut)
        .add(column::titleId, &TitleRow::title_id)
        .add(column::packageId, &TitleRow::package_id)
        .map();
}

// This is the reader for the two id columns of a title row.
bool readRow(const dovrel4::repo::RowView& view, TitleRow& row)
{
    return ColumnReader(view)
        .read(column::titleId, row.title_id)
        .read(column::packageId, row.package_id)
        .ok();
}

// Several localized rows may share one title_id, one per locale.
QVariantMap columnMap(const LocalizedTitleRow& row, int LocalizedTitleRow::*leftOut)
{
    return ColumnMapWriter<LocalizedTitleRow>(row, leftOut)
        .add(column::stringId, &LocalizedTitleRow::string_id)
        .add(column::titleId, &LocalizedTitleRow::title_id)
        .add(column::locale, &LocalizedTitleRow::locale)
        .add(column::value, &LocalizedTitleRow::value)
        .map();
}

// This is the reader for a localized title row: its id, its parent title, locale and text.
bool readRow(const dovrel4::repo::RowView& view, LocalizedTitleRow& row)
{
    return ColumnReader(view)
        .read(column::stringId, row.string_id)
        .read(column::titleId, row.title_id)
        .read(column::locale, row.locale)
        .read(column::value, row.value)
        .ok();
}

// Same shape as the title mapping: ids only, with the texts under description_id.
QVariantMap columnMap(const DescriptionRow& row, int DescriptionRow::*leftOut)
{
    return ColumnMapWriter<DescriptionRow>(row, leftOut)
        .add(column::descriptionId, &DescriptionRow::description_id)
        .add(column::packageId, &DescriptionRow::package_id)
        .map();
}

// This is the reader for the two id columns of a description row.
bool readRow(const dovrel4::repo::RowView& view, DescriptionRow& row)
{
    return ColumnReader(view)
        .read(column::descriptionId, row.description_id)
        .read(column::packageId, row.package_id)
        .ok();
}

// Same shape as the localized title mapping, keyed by description_id instead of title_id.
QVariantMap columnMap(const LocalizedDescriptionRow& row, int LocalizedDescriptionRow::*leftOut)
{
    return ColumnMapWriter<LocalizedDescriptionRow>(row, leftOut)
        .add(column::stringId, &LocalizedDescriptionRow::string_id)
        .add(column::descriptionId, &LocalizedDescriptionRow::description_id)
        .add(column::locale, &LocalizedDescriptionRow::locale)
        .add(column::value, &LocalizedDescriptionRow::value)
        .map();
}

// This is the reader for a localized description row.
bool readRow(const dovrel4::repo::RowView& view, LocalizedDescriptionRow& row)
{
    return ColumnReader(view)
        .read(column::stringId, row.string_id)
        .read(column::descriptionId, row.description_id)
        .read(column::locale, row.locale)
        .read(column::value, row.value)
        .ok();
}

// is_link is an int column. loadInstalledPackage treats any non-zero value as a link and parses
// root_directory_key into a DirectoryKey.
QVariantMap columnMap(const FileRow& row, int FileRow::*leftOut)
{
    return ColumnMapWriter<FileRow>(row, leftOut)
        .add(column::fileId, &FileRow::file_id)
        .add(column::packageId, &FileRow::package_id)
        .add(column::rootDirectoryKey, &FileRow::root_directory_key)
        .add(column::subpath, &FileRow::subpath)
        .add(column::isLink, &FileRow::is_link)
        .map();
}

// This is the reader behind forEachRecord<FileRow>, which fills a package's files when they are
// asked for.
bool readRow(const dovrel4::repo::RowView& view, FileRow& row)
{
    return ColumnReader(view)
        .read(column::fileId, row.file_id)
        .read(column::packageId, row.package_id)
        .read(column::rootDirectoryKey, row.root_directory_key)
        .read(column::subpath, row.subpath)
        .read(column::isLink, row.is_link)
        .ok();
}

} // namespace zentor::registry

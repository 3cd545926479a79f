/*
 * Declares the plain row records of the package tables, with the values a freshly built row starts
 * from. For each record it also declares a rowColumns overload that visits every column name with
 * its member pointer in table order. PackageSnapshot keeps installations, files and offers as
 * these records per package, and package_rows.cpp maps each record to and from the database in
 * that same order.
 */
#pragma once

#include "registry/registry_names.h"
#include "registry/row_columns.h"

#include <QString>

#include <optional>

// Row records of the tables that hold package records. Members follow their
// columns in table order. Sizes are 64-bit and -1 stands for an absent size.
namespace zentor::registry {

// type is compared with packageType::installed in PackageSnapshot::loadFailure.
struct PackageRow {
    int package_id = 0;
    QString type;
    QString architecture;
    // The optional distinguishes a column with no value from one holding an empty string.
    std::optional<QString> homepage;
    std::optional<QString> license;
    QString name;
    QString version;
    qint64 install_size = -1;
    qint64 download_size = -1;
};

// loadInstalledPackage requires exactly one such row per package.
struct InstalledInfoRow {
    int info_id = 0;
    int package_id = 0;
    QString installed_date;
    QString installed_reason;
    qint64 installed_size = 0;
};

// loadRepositoryPackage requires exactly one such row per package.
struct RepositoryInfoRow {
    int info_id = 0;
    int package_id = 0;
    QString location;
    qint64 size = -1;
};

struct DependencyRow {
    int dependency_id = 0;
    int package_id = 0;
    QString dependency_name;
    // Both constraint members may be empty together, when the dependency is listed by name alone.
    std::optional<QString> constraint_operator;
    std::optional<QString> constraint_version;
};

// loadFailure counts these per package and expects exactly one.
struct TitleRow {
    int title_id = 0;
    int package_id = 0;
};

struct LocalizedTitleRow {
    int string_id = 0;
    int title_id = 0;
    // A row built without values is an English text with an empty value.
    QString locale = QStringLiteral("en");
    QString value = QStringLiteral("");
};

struct DescriptionRow {
    int description_id = 0;
    int package_id = 0;
};

struct LocalizedDescriptionRow {
    int string_id = 0;
    int description_id = 0;
    QString locale = QStringLiteral("en");
    QString value = QStringLiteral("");
};

struct FileRow {
    int file_id = 0;
    int package_id = 0;
    QString root_directory_key;
    QString subpath;
    // Zero means a plain file; any other value reads as a link.
    int is_link = 0;
};

// The columns of each table in order (see registry/row_columns.h).

template <class Visit>
void rowColumns(const PackageRow*, Visit&& visit)
{
    // The pointer argument is never read: it only picks the overload, so a caller passes a null
    // pointer of the row type. visit is called once per column, with the column name and the
    // member pointer, in the order columnMap and readRow use.
    visit(column::packageId, &PackageRow::package_id);
    visit(column::type, &PackageRow::type);
    visit(column::architecture, &PackageRow::architecture);
    visit(column::homepage, &PackageRow::homepage);
    visit(column::license, &PackageRow::license);
    visit(column::name, &PackageRow::name);
    visit(column::version, &PackageRow::version);
    visit(column::installSize, &PackageRow::install_size);
    visit(column::downloadSize, &PackageRow::download_size);
}

// Five columns, in the order of the installed-info table.
template <class Visit>
void rowColumns(const InstalledInfoRow*, Visit&& visit)
{
    visit(column::infoId, &InstalledInfoRow::info_id);
    visit(column::packageId, &InstalledInfoRow::package_id);
    visit(column::installedDate, &InstalledInfoRow::installed_date);
    visit(column::installedReason, &InstalledInfoRow::installed_reason);
    visit(column::installedSize, &InstalledInfoRow::installed_size);
}

template <class Visit>
void rowColumns(const RepositoryInfoRow*, Visit&& visit)
{
    visit(column::infoId, &RepositoryInfoRow::info_id);
    visit(column::packageId, &RepositoryInfoRow::package_id);
    visit(column::location, &RepositoryInfoRow::location);
    visit(column::size, &RepositoryInfoRow::size);
}

template <class Visit>
void rowColumns(const DependencyRow*, Visit&& visit)
{
    // The constraint members are visited as optionals, so a visitor must handle both plain and
    // optional members.
    visit(column::dependencyId, &DependencyRow::dependency_id);
    visit(column::packageId, &DependencyRow::package_id);
    visit(column::dependencyName, &DependencyRow::dependency_name);
    visit(column::constraintOperator, &DependencyRow::constraint_operator);
    visit(column::constraintVersion, &DependencyRow::constraint_version);
}

template <class Visit>
void rowColumns(const TitleRow*, Visit&& visit)
{
    visit(column::titleId, &TitleRow::title_id);
    visit(column::packageId, &TitleRow::package_id);
}

template <class Visit>
void rowColumns(const LocalizedTitleRow*, Visit&& visit)
{
    visit(column::stringId, &LocalizedTitleRow::string_id);
    visit(column::titleId, &LocalizedTitleRow::title_id);
    visit(column::locale, &LocalizedTitleRow::locale);
    visit(column::value, &LocalizedTitleRow::value);
}

template <class Visit>
void rowColumns(const DescriptionRow*, Visit&& visit)
{
    visit(column::descriptionId, &DescriptionRow::description_id);
    visit(column::packageId, &DescriptionRow::package_id);
}

template <class Visit>
void rowColumns(const LocalizedDescriptionRow*, Visit&& visit)
{
    visit(column::stringId, &LocalizedDescriptionRow::string_id);
    visit(column::descriptionId, &LocalizedDescriptionRow::description_id);
    visit(column::locale, &LocalizedDescriptionRow::locale);
    visit(column::value, &LocalizedDescriptionRow::value);
}

// is_link is visited as an int, not a bool.
template <class Visit>
void rowColumns(const FileRow*, Visit&& visit)
{
    visit(column::fileId, &FileRow::file_id);
    visit(column::packageId, &FileRow::package_id);
    visit(column::rootDirectoryKey, &FileRow::root_directory_key);
    visit(column::subpath, &FileRow::subpath);
    visit(column::isLink, &FileRow::is_link);
}

} // namespace zentor::registry

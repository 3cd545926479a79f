#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Row records of the tables that hold package records. Members follow their
// columns in table order. Sizes are 64-bit and -1 stands for an absent size.
namespace zentor::registry {

struct PackageRow {
    int package_id = 0;
    QString type;
    QString architecture;
    std::optional<QString> homepage;
    std::optional<QString> license;
    QString name;
    QString version;
    qint64 install_size = -1;
    qint64 download_size = -1;
};

struct InstalledInfoRow {
    int info_id = 0;
    int package_id = 0;
    QString installed_date;
    QString installed_reason;
    qint64 installed_size = 0;
};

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
    std::optional<QString> constraint_operator;
    std::optional<QString> constraint_version;
};

struct TitleRow {
    int title_id = 0;
    int package_id = 0;
};

struct LocalizedTitleRow {
    int string_id = 0;
    int title_id = 0;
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
    int is_link = 0;
};

// Column maps (leftOut: the int member whose column is not written, or null)
// and readers (false when the row does not fit the record).
QVariantMap columnMap(const PackageRow& row, int PackageRow::*leftOut);
QVariantMap columnMap(const InstalledInfoRow& row, int InstalledInfoRow::*leftOut);
QVariantMap columnMap(const RepositoryInfoRow& row, int RepositoryInfoRow::*leftOut);
QVariantMap columnMap(const DependencyRow& row, int DependencyRow::*leftOut);
QVariantMap columnMap(const TitleRow& row, int TitleRow::*leftOut);
QVariantMap columnMap(const LocalizedTitleRow& row, int LocalizedTitleRow::*leftOut);
QVariantMap columnMap(const DescriptionRow& row, int DescriptionRow::*leftOut);
QVariantMap columnMap(const LocalizedDescriptionRow& row, int LocalizedDescriptionRow::*leftOut);
QVariantMap columnMap(const FileRow& row, int FileRow::*leftOut);

bool readRow(const dovrel4::repo::RowView& view, PackageRow& row);
bool readRow(const dovrel4::repo::RowView& view, InstalledInfoRow& row);
bool readRow(const dovrel4::repo::RowView& view, RepositoryInfoRow& row);
bool readRow(const dovrel4::repo::RowView& view, DependencyRow& row);
bool readRow(const dovrel4::repo::RowView& view, TitleRow& row);
bool readRow(const dovrel4::repo::RowView& view, LocalizedTitleRow& row);
bool readRow(const dovrel4::repo::RowView& view, DescriptionRow& row);
bool readRow(const dovrel4::repo::RowView& view, LocalizedDescriptionRow& row);
bool readRow(const dovrel4::repo::RowView& view, FileRow& row);

} // namespace zentor::registry

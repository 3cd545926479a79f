#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zentor::registry {

// One row of the table "refused_package_files": the file of an offered
// package that a run fetched and refused, with why, so that a plan that
// would take the same file again can say so before anything is fetched.
struct RefusedPackageFile {
    // Assigned on insert.
    int entry_id = 0;
    QString package_name;
    QString version;
    // Where it was fetched from, without a login.
    QString location;
    // Why it was refused, in the package check's words.
    QString reason;
    // The download size that the repository's list announced for it; none
    // where it announced none, or an earlier version kept none.
    std::optional<qint64> download_size{};
};

QVariantMap columnMap(const RefusedPackageFile& entry, int RefusedPackageFile::*leftOut);
bool readRow(const dovrel4::repo::RowView& view, RefusedPackageFile& entry);

} // namespace zentor::registry

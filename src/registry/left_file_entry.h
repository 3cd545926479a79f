#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zentor::registry {

// One row of the table "left_files": a file or link that the uninstall of a
// package could not take out, so that it stayed where the package had it,
// owned by no package once the package is unregistered. Written with the
// unregistration; the next install that meets the file there names the
// package and why it stayed, and an install that takes the place forgets it.
struct LeftFileEntry {
    // Assigned on insert.
    int entry_id = 0;
    QString package_name;
    // As the table "files" holds them: the root's key text and the path below it.
    QString root_directory_key;
    QString subpath;
    // Why it stayed, as the system gave it.
    QString cause;
    // The file as it stayed (platform::FileIdentity as text), so that a file
    // put there later is not taken for it; none where it could not be read.
    std::optional<QString> file_identity{};
};

QVariantMap columnMap(const LeftFileEntry& entry, int LeftFileEntry::*leftOut);
bool readRow(const dovrel4::repo::RowView& view, LeftFileEntry& entry);

} // namespace zentor::registry

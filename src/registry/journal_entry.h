#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zentor::registry {

// One entry of the installation journal, the table "installation_journal":
// what one step of a package change is about to do to the files, written
// before it does it and dropped when the change is committed or undone. The
// content and its format belong to the writer; the registry only keeps them.
struct JournalEntry {
    // Assigned on insert; entries are read back in this order.
    int entry_id = 0;
    // The version of the content's format, so that a program can tell an
    // entry it cannot read from one it can.
    int format = 0;
    QString package_name;
    QString content;
    // Kept beside the content, in a format of the writer's too; none in the
    // entries of programs that did not keep it.
    std::optional<QString> origin_identities{};
};

QVariantMap columnMap(const JournalEntry& entry, int JournalEntry::*leftOut);
bool readRow(const dovrel4::repo::RowView& view, JournalEntry& entry);

} // namespace zentor::registry

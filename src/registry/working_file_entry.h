#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zentor::registry {

// One row of the table "working_files": a file or folder that a run of the
// installation is about to make in its temporary folder, written before the
// run makes it, so that what a run cut short left there can be told from
// anything else in that folder. What the rows mean belongs to the writer;
// the registry only keeps them.
struct WorkingFileEntry {
    // Assigned on insert.
    int entry_id = 0;
    // The temporary folder as the run was given it.
    QString temporary_folder;
    // Which folder that was on disk, as the writer tells one folder from
    // another; none in the rows of programs that did not write it down.
    std::optional<QString> temporary_folder_identity{};
    // The place below that folder, relative to it.
    QString path;
    // 1 for a folder that the run makes to put its files in and that goes
    // only once it is empty; 0 when whatever stands there is the run's.
    int empty_folder_only = 0;
};

QVariantMap columnMap(const WorkingFileEntry& entry, int WorkingFileEntry::*leftOut);
bool readRow(const dovrel4::repo::RowView& view, WorkingFileEntry& entry);

} // namespace zentor::registry

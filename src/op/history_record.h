#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zentor::op {

// One row of the table "pkg_operation_history": one run of a package
// operation, inserted when it starts and completed when it finishes. Every
// member has an initializer, so that a record can name only what it sets.
struct HistoryRecord {
    // Assigned by the database on insert.
    int recordId = 0;
    // "install", "install-upgrade", "upgrade", "uninstall" or "unknown".
    QString operation{};
    // Time stamps in the form of currentTimestamp.
    QString started{};
    std::optional<QString> ended{};
    // The front end's restart command, its words joined with blanks.
    std::optional<QString> frontend{};
    // Package names joined with blanks.
    std::optional<QString> packages{};
    std::optional<int> success{};
    // Error messages joined with ";".
    std::optional<QString> error{};
    std::optional<int> rebootRequired{};

    bool operator==(const HistoryRecord&) const = default;
};

// The key column of the table, for selections by id and orderings.
inline const QString historyRecordIdColumn = QStringLiteral("record_id");

// The now in UTC as ISO 8601 text with milliseconds ("2024-05-01T10:20:30.456Z").
QString currentTimestamp();

// Every member under its column, an empty optional as SQL NULL; leftOut names
// the member that is not written (the record id on insert), or is null.
QVariantMap columnMap(const HistoryRecord& record, int HistoryRecord::*leftOut);
// False for a row without a record id, operation or start time. A NULL, or a
// number column holding no number, gives an empty optional.
bool readRow(const dovrel4::repo::RowView& view, HistoryRecord& record);

} // namespace zentor::op

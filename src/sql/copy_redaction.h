#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;

namespace dovrel4::util {

// What a database's readable copy (readable_copy.h) shows in place of a
// column's values: each value that the function may change goes through it,
// and where its answer differs, the answer takes the value's place in the
// copy; the database itself keeps the value. Which values the function may
// change is told from their bytes (UTF-8) as SQLite holds them, before any
// is converted, so that a long table costs little more than SQLite's reading
// where the function costs more: it must take in every value that the
// function may change, and leaves out as many others as it can. A NULL
// stays. The table has rowids.
struct CopyRedaction {
    QString table;
    QString column;
    std::function<bool(std::string_view utf8)> mayChange;
    std::function<QString(const QString&)> redacted;
};

// Applies the redactions to the copy, open on the handle, in one
// transaction, with what they replace overwritten in the file rather than
// only unlinked. The driver's error text when one fails: the copy may then
// hold some values unchanged, and is no copy to publish.
std::optional<QString> redactCopy(sqlite3* copy, const std::vector<CopyRedaction>& redactions);

// Whether the copy, open on the handle, holds a value that one of the
// redactions would change: a copy made without them shows what they hide.
// The driver's error text when the copy cannot be read to tell (a table or
// column that it lacks among them).
std::expected<bool, QString> showsRedacted(sqlite3* copy, const std::vector<CopyRedaction>& redactions);

} // namespace dovrel4::util

#pragma once

#include "scratch_database.h"

#include <QString>

namespace zentor::testing {

// Puts a view in place of a table of the registry that reads as the table
// did, except that SQLite fails when it comes to a row whose column holds the
// value: a read then stops part way, after the rows before that one, as a
// corrupt page or a lock not waited out stops it.
void failReadingRows(const ScratchDatabase& registry, const QString& table, const QString& column,
                     const QString& value);

} // namespace zentor::testing

#pragma once

#include "scratch_database.h"

#include <QString>

namespace zentor::testing {

// Puts a view in place of the registry's "dependencies" table that reads as
// the table did, except that SQLite fails when it computes a row naming the
// dependency: a read then stops part way, after the rows before that one, as
// a corrupt page or a lock not waited out stops it.
void failReadingDependencyRows(const ScratchDatabase& registry, const QString& dependencyName);

} // namespace zentor::testing

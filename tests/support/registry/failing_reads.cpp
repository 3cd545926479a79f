#include "failing_reads.h"

namespace zentor::testing {

void failReadingRows(const ScratchDatabase& registry, const QString& table, const QString& column,
                     const QString& value)
{
    registry.exec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1_rows\"").arg(table));
    // abs() of the smallest integer is an "integer overflow" error.
    registry.exec(QStringLiteral("CREATE VIEW \"%1\" AS SELECT * FROM \"%1_rows\" WHERE CASE WHEN \"%2\" = '%3' "
                                 "THEN abs(-9223372036854775807 - 1) ELSE 1 END")
                      .arg(table, column, value));
}

} // namespace zentor::testing

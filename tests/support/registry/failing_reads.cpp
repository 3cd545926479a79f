#include "failing_reads.h"

namespace zentor::testing {

void failReadingDependencyRows(const ScratchDatabase& registry, const QString& dependencyName)
{
    registry.exec("ALTER TABLE dependencies RENAME TO dependency_rows");
    // abs() of the smallest integer is an "integer overflow" error.
    registry.exec(QStringLiteral("CREATE VIEW dependencies AS SELECT dependency_id, package_id, "
                                 "CASE WHEN dependency_name = '%1' THEN abs(-9223372036854775807 - 1) "
                                 "ELSE dependency_name END AS dependency_name, constraint_operator, constraint_version "
                                 "FROM dependency_rows")
                      .arg(dependencyName));
}

} // namespace zentor::testing

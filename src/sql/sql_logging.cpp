/*
 * Defines the repository and migration logging categories, enabled from info level up.
 */
#include "sql/sql_logging.h"

namespace dovrel4 {

Q_LOGGING_CATEGORY(lcRepo, "zentor.sql.repo", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMigration, "zentor.sql.migration", QtInfoMsg)

} // namespace dovrel4

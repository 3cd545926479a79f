/*
 * Declares the lcRepo and lcMigration logging categories for use across the sql code.
 */
#pragma once

#include <QLoggingCategory>

namespace dovrel4 {

Q_DECLARE_LOGGING_CATEGORY(lcRepo)
Q_DECLARE_LOGGING_CATEGORY(lcMigration)

} // namespace dovrel4

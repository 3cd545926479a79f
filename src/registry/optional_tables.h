#pragma once

#include "registry/registry_error.h"
#include "sql/db_connection.h"

#include <QSqlError>
#include <QString>

#include <expected>
#include <optional>

// Tables outside the numbered schema: the first row that a program writes
// makes one, and a program that does not know it opens the registry as
// before.
namespace zentor::registry {

// Whether the table exists; the driver's error when that cannot be told.
std::expected<bool, QSqlError> hasTable(const dovrel4::util::DbConnection& connection, const QString& table);

// Runs the table's "create table if not exists" statement; the driver's
// error when it fails.
std::optional<QSqlError> makeTable(const dovrel4::util::DbConnection& connection, const QString& statement);

// The registry's error for what the driver says of such a table.
err::Error tableError(const QString& message, const QSqlError& error);

} // namespace zentor::registry

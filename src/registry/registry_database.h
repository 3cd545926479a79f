#pragma once

#include "registry/registry_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

// Steps of opening and creating the registry file.
namespace zentor::registry {

// "PACKAGE_REGISTRY_CONNECTION_" and a fresh UUID: every opening has its own.
QString newConnectionName();

// The number in front of the last schema script's name: the schema version
// this program writes.
std::optional<int> targetDatabaseVersion();

// Runs the schema scripts numbered fromVersion and up behind a backup copy of
// the file. After a failure the file is as this opening found it. Without a
// script to run it does nothing, the copy included.
bool migrateDatabase(int fromVersion, QSqlDatabase database, const QString& path);

// Puts the registry in write-ahead logging, where readers and the writer do
// not wait for each other: a reader of another user, who may only read the
// file, can then no longer hold up root's writes. A connection that may only
// read leaves the file as it is. When the switch cannot be made at once (a
// reader holds the registry in its rollback journal), this run stays in the
// rollback journal; that is logged.
void shareThroughWriteAheadLog(QSqlDatabase database);

// Makes the indexes the registry's lookups rely on, where they are missing,
// in one transaction. A registry that cannot get them (a read-only file, one
// locked by another writer) still works, only slower: that is logged, and
// the next opening tries again.
void ensureLookupIndexes(QSqlDatabase database);

// Adds the columns this program keeps beyond the schema scripts, where they
// are missing. Like the indexes they change no schema version: a registry
// with them still opens with a program without them, which leaves them
// empty. A column that cannot be added is logged; a row that would keep
// something there then fails to be written.
void ensureAddedColumns(QSqlDatabase database);

// Logs the driver's error and gives the one error every failed creation reports.
err::Error creationError(const QSqlError& error);

} // namespace zentor::registry

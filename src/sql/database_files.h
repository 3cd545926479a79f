#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace dovrel4::util {

// The files SQLite keeps beside a database file: its rollback journal, its
// write-ahead log and the log's index. SQLite applies a journal or log that
// it finds beside a file to that file, whatever file it was written for; so
// whoever deletes, replaces or moves a database file treats them with it.
QStringList companionFiles(const QString& databasePath);

// The first of the database file and its companions that stands there but
// is not a regular file (a pipe, a device, a folder; for a companion, which
// SQLite never opens through a link, a link too), for a refusal to open the
// database that says why; none when each is a regular file or missing.
std::optional<QString> irregularDatabaseFile(const QString& databasePath);

// Removes the companions of the database file, or the file and its
// companions; false when one of them is still there.
bool removeCompanionFiles(const QString& databasePath);
bool removeDatabaseFiles(const QString& databasePath);

// Moves the database file with its companions to the new name, each
// companion to the new name's companion, replacing what is there. A
// companion of the new name that the file does not have is removed first,
// so that it is not taken for the moved file's. When something cannot move,
// what moved goes back, and the result is false.
bool moveDatabaseFiles(const QString& from, const QString& to);

} // namespace dovrel4::util

#pragma once

#include "sql/copy_redaction.h"

#include <QSqlDatabase>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

// A database that only its owner may open, and beside it a copy that every
// user may read: "<database>.readable". Whoever may open a database file can
// lock bytes of it or of its journal, log or index, and so hold up every
// writer; the copy's readers take no lock (useReadableCopy), and the copy is
// never written where it is read but replaced whole, so nothing they do to
// it reaches the owner's connections, and nothing those do waits for them.
namespace dovrel4::util {

QString readableCopyPath(const QString& databasePath);

// How the database's copy stands: missing, made since the last change that
// marked it (markReadableCopyOutdated), or made before it; a copy that its
// readers may not open (a run killed as it put the copy in place left it
// owner-only) is outdated too.
enum class CopyState { Missing, Current, Outdated };
CopyState readableCopyState(const QString& databasePath);

// Marks the copy as behind the database, as long as no new copy replaces
// it: for a change about to be committed, so that a copy left behind by a
// process cut short before it made a new one is known. The copy's content
// stays as it is, for its readers. The system's error text when an existing
// copy could not be marked.
std::optional<QString> markReadableCopyOutdated(const QString& databasePath);

// Replaces the database's copy with one of what is committed in the
// connection's database: SQLite's backup into a new file beside it (open
// to its owner alone until it has the copy's name, 0644 then; never one
// that stood there, nor one that others may open), with the redactions
// applied to it (what the owner keeps that others are not to read), switched
// to the rollback journal so
// that it is whole in its one file, flushed to disk and renamed over the old
// copy. Other writers are held off from the start of the copy until it is in
// place, so that it holds the last commit and two copies are not made at
// once; a writer that holds the database longer than a moment is not waited
// for. The driver's or the system's error text on failure: the old copy
// stays then, and nothing is left of the new one.
std::optional<QString> publishReadableCopy(const QSqlDatabase& database,
                                           const std::vector<CopyRedaction>& redactions = {});

// Withholds a copy that shows what the redactions hide (an earlier version's,
// made with fewer of them) from its readers at once: where the copy that
// others may read holds a value that a redaction would change, or cannot be
// read to tell, it is made readable by its owner alone
// (platform::restrictToOwner), which also makes it outdated
// (readableCopyState), so that the next publishReadableCopy replaces it.
// Whether it was withheld; the system's error text when it could not be.
std::expected<bool, QString> withholdCopyShowingRedacted(const QString& databasePath,
                                                         const std::vector<CopyRedaction>& redactions);

// Sets the connection, not yet open, to open the database's copy for
// reading only and as immutable: SQLite then takes no lock on it and looks
// for no journal beside it.
void useReadableCopy(QSqlDatabase& database, const QString& databasePath);

// Sets the connection, not yet open, to open the database itself for
// reading only, for a process that may not write it or its folder (a
// read-only mount), where SQLite could make neither the journal nor the
// log's index that it reads through: as immutable, as the copy is, where no
// journal or log stands beside it; otherwise as it stands, so that SQLite
// reads what the log holds with it.
void readInPlace(QSqlDatabase& database, const QString& databasePath);

} // namespace dovrel4::util

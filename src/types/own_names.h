#pragma once

#include <QString>
#include <QStringList>

// The forms of the names that zentor gives the files and folders it makes
// for itself, beside a database or beside any file it replaces: the code
// that makes them and the package check, which keeps packages off them,
// take them from here.
namespace zentor::types {

// SQLite's files beside a database file: its rollback journal, its
// write-ahead log and the log's index.
const QStringList& databaseCompanionSuffixes();
// A file built beside the one whose place it then takes: the registry that a
// creation builds, a database copy under way.
QString unfinishedFileSuffix();
// A database's copy that every user reads, beside it.
QString readableCopySuffix();
// A database's copy kept while a change of its schema runs.
QString backupSuffix();
// The name a database is set aside under while a failed change of its schema
// puts the kept copy back: hidden, beside it.
QString setAsideName(const QString& fileName);

// Temporaries that take a file's place once they are whole (see
// platform/unfinished_replacements): a dot, the file's name, this marker and
// fresh letters.
QString unfinishedMarker();
// Links made under a fresh name and then renamed over the link they replace:
// this prefix and fresh letters.
QString linkTemporaryPrefix();
// What earlier versions moved a download's file aside as: a dot, the file's
// name, this marker and six characters.
QString keptMarker();
// The fresh letters that end a temporary's name.
inline constexpr int freshLetterCount = 6;
// A regular expression of them.
QString freshLettersPattern();

// Whether a file name has one of the temporaries' forms above, letter case
// ignored: where packages are installed, a name that differs only in case
// may name the same file.
bool isOwnTemporaryName(const QString& name);

} // namespace zentor::types

#pragma once

#include <QString>
#include <QStringList>

namespace zentor::support {

// What directory trees and SQLite databases hold, one text line per entry,
// so that the state before a run and after it compare as lists:
//
//     "<label>/<path> dir 755"
//     "<label>/<path> file 644 <SHA-256 of the content>"
//     "<label>/<path> link -> <target as stored>"
//     "<label>: <table>: <column>=<value>, ..."      (one line per row)
//
// Links are recorded, never followed; a file's mode bits count, its times do
// not. Rows are compared as a whole, so a row given a new id differs.
class Snapshot {
public:
    // Every entry below the directory (a missing directory adds nothing). An
    // ignored path, relative to the directory, is left out with everything
    // below it; of an ignored folder only the folder's own entry is left out,
    // not what it holds.
    Snapshot& addTree(const QString& label, const QString& directory, const QStringList& ignoredPaths = {},
                      const QStringList& ignoredFolders = {});
    // Every row of every table of the database file but the ignored tables;
    // a file that cannot be read adds the line "<label>: unreadable".
    Snapshot& addDatabase(const QString& label, const QString& databaseFile, const QStringList& ignoredTables = {});

    // Sorted.
    QStringList lines() const;

private:
    QStringList entries;
};

// What changed: "- <line>" for each line of before missing after, then
// "+ <line>" for each line new after; empty when the two are the same.
QStringList differences(const Snapshot& before, const Snapshot& after);

} // namespace zentor::support

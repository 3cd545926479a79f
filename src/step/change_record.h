#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace zentor::step {

// The version of the journal entries' content that this program writes and
// reads; an entry of any other version is left alone.
inline constexpr int changeRecordFormat = 1;

// Files that move from one folder to another keeping their paths below it,
// in the order given.
struct MoveBatch {
    QString from{};
    QString to{};
    QStringList paths{};

    bool operator==(const MoveBatch&) const = default;
};

struct LinkRecord {
    QString path{};
    // As stored in the link.
    QString target{};

    bool operator==(const LinkRecord&) const = default;
};

// A version of the package manager itself that a self-upgrade replaced: its
// registration goes as soon as the new one is registered, and its folder by
// a task the run schedules. Left in the journal until both are done.
struct Retirement {
    QString version{};
    QString folder{};

    bool operator==(const Retirement&) const = default;
};

// What one step of a package change is about to do to the files, written to
// the installation journal before it does it: its moves, in order, the links
// it makes and removes, and the folders it makes. Undoing it takes every file
// that moved back (a file that did not move is left), removes the links it
// made, makes the links it removed again and removes the folders it made
// while they are empty; so it undoes any part of the step that was done.
struct ChangeRecord {
    QVector<MoveBatch> moves{};
    QVector<LinkRecord> linksMade{};
    QVector<LinkRecord> linksRemoved{};
    // Deepest first.
    QStringList foldersMade{};
    // Not work to undo: what is left after the change was committed.
    std::optional<Retirement> retirement{};

    bool operator==(const ChangeRecord&) const = default;

    // The same work the other way round: what undoing this record does.
    ChangeRecord reversed() const;
    // Every folder that the record's moves and links put a name into, with
    // the folders above them up to the folder each batch moves into. A
    // rename reaches the disk whole, so that the folders that lose the names
    // follow these.
    QStringList foldersReceiving() const;
};

QByteArray toJournalContent(const ChangeRecord& record);
// Nothing for content this version cannot read.
std::optional<ChangeRecord> fromJournalContent(const QByteArray& content);

} // namespace zentor::step

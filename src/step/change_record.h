#pragma once

#include "act/action_spec.h"
#include "platform/file_identity.h"
#include "platform/walked_place.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace zentor::step {

// The versions of the journal entries' content that this program reads, the
// newest here; an entry of any other version is left alone. Version 2 adds
// the install actions a commit leaves to run. An entry is written in the
// oldest version that holds it: a program that reads only version 1 still
// reads every entry that holds nothing newer, and stops at the others rather
// than take them for something they are not.
inline constexpr int firstChangeRecordFormat = 1;
inline constexpr int changeRecordFormat = 2;

// What stood at a file's origin when its move was written to the journal,
// so that undoing the move takes back only the file that moved. Unknown for
// a move between devices, which copies the file, and in entries of programs
// that did not record it.
struct OriginIdentity {
    enum class Kind { Unknown, Absent, File };
    Kind kind = Kind::Unknown;
    // Of the file, for File.
    platform::FileIdentity file{};

    bool operator==(const OriginIdentity&) const = default;
};

// Files that move from one folder to another keeping their paths below it,
// in the order given.
struct MoveBatch {
    QString from{};
    QString to{};
    QStringList paths{};
    // One per path, or none: all unknown.
    QVector<OriginIdentity> origins{};

    bool operator==(const MoveBatch&) const = default;
};

struct LinkRecord {
    QString path{};
    // As stored in the link.
    QString target{};

    bool operator==(const LinkRecord&) const = default;
};

// A folder that a change may remove once its moves leave it empty, with the
// rights it had, so that undoing the change makes it again as it was.
struct RemovedFolder {
    QString path{};
    platform::FolderRights rights{};

    bool operator==(const RemovedFolder&) const = default;
};

// A version of the package manager itself that a self-upgrade replaced: its
// registration goes as soon as the new one is registered, and its folder by
// a task the run schedules. Left in the journal until both are done.
struct Retirement {
    QString version{};
    QString folder{};

    bool operator==(const Retirement&) const = default;
};

// The install actions of a committed package that are still to run, with the
// filters of the run that committed it.
struct PendingInstallActions {
    std::optional<act::ActionSpec> runOnly{};
    std::optional<act::ActionSpec> skip{};

    bool operator==(const PendingInstallActions&) const = default;
};

// What one step of a package change is about to do to the files, written to
// the installation journal before it does it: its moves, in order, the links
// it makes and removes, the folders it makes and those it may remove. Undoing
// it takes every file that moved back (a file that did not move is left),
// making the folders it removed again with their rights on the way, removes
// the links it made, makes the links it removed again and removes the
// folders it made while they are empty; so it undoes any part of the step
// that was done. A path among both the links made and the links removed is a
// link that the step replaced in one step; undoing it replaces it back the
// same way.
struct ChangeRecord {
    QVector<MoveBatch> moves{};
    QVector<LinkRecord> linksMade{};
    QVector<LinkRecord> linksRemoved{};
    // Deepest first.
    QStringList foldersMade{};
    // Each after the folder above it. A program that does not know them
    // passes them by and makes such a folder as any other: the entry is read
    // all the same, in the version that holds the rest of it.
    QVector<RemovedFolder> foldersRemoved{};
    // Not work to undo: what is left after the change was committed.
    std::optional<Retirement> retirement{};
    // Not work to undo either: the committed package's install actions,
    // until its run has run them.
    std::optional<PendingInstallActions> installActions{};

    bool operator==(const ChangeRecord&) const = default;

    // The same work the other way round: what undoing this record does.
    ChangeRecord reversed() const;
    // Every folder that the record's moves and links put a name into, with
    // the folders above them up to the folder each batch moves into. A
    // rename reaches the disk whole, so that the folders that lose the names
    // follow these.
    QStringList foldersReceiving() const;
};

// The oldest version of the content that holds the record.
int formatOf(const ChangeRecord& record);
QByteArray toJournalContent(const ChangeRecord& record);
// Nothing for a version or content this program cannot read.
std::optional<ChangeRecord> fromJournalContent(const QByteArray& content, int format);

// The moves' origin identities, kept beside the content so that a program
// that reads the content alone still reads the entry: empty when none is
// known.
QString toJournalOrigins(const ChangeRecord& record);
// The record with the origins that the text gives its moves; nothing when
// the text does not fit the record. An empty text gives none.
std::optional<ChangeRecord> withJournalOrigins(ChangeRecord record, const QString& origins);

} // namespace zentor::step

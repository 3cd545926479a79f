#pragma once

#include "platform/file_descriptor.h"
#include "platform/path_steps.h"

#include <QByteArray>
#include <QString>

#include <QtGlobal>

#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace zentor::platform {

// The folder name of the open folder parent, opened as itself: a link or
// file in its place makes the open fail (ENOTDIR or ELOOP, in errno) instead
// of leading elsewhere.
FileDescriptor openSubfolder(int parent, const QByteArray& name);

// Who may enter a folder that a walk makes where one is missing on its way.
enum class NewFolders {
    // Mode 0777 less the umask, as any program makes a folder: the folders
    // of packages' files.
    AsTheUmaskAllows,
    // Mode 0700 from the moment it is made, never more for an instant: the
    // folders that hold what a run moves aside, which no other user may
    // reach while they hold it. A walk that makes them takes no folder on
    // its way, the root included, that is not the run's user's, nor leaves
    // one open to others (see openFolderBelow).
    OwnerOnly,
};

// Who may do what in a folder: its owner, its group and its mode (the
// permission bits with the set-id and sticky bits).
struct FolderRights {
    quint32 mode = 0;
    quint32 owner = 0;
    quint32 group = 0;

    bool operator==(const FolderRights&) const = default;
};

// The rights that a folder had, by its path below a root ("/" between the
// parts); none where they are not known.
using FormerRights = std::function<std::optional<FolderRights>(const QString& subPath)>;

// Where a walk stopped, and why.
struct WalkFailure {
    QString path;
    int code = 0; // errno value
    // Where the walk itself refused the folder: what the code does not tell.
    QString why{};

    // why, or else the system's text for the code.
    QString reason() const;
};

// The steps of a relative path below a root, "." and empty parts left out;
// no value (EINVAL) when the path is absolute, climbs (".."), holds a NUL or
// has bytes that read back as another text.
std::expected<PathSteps, WalkFailure> stepsBelow(const QString& root, const QString& subPath);

// The folder that steps name below root, open. Each folder on the way down is
// opened from the one above without following a link, so the walk never
// leaves root: a link (or a file) on the way stops it with ENOTDIR or ELOOP.
// With create, a missing folder is made (as newFolders says) and entered
// the same way; with create and NewFolders::OwnerOnly, every folder entered,
// the root included, must be the run's user's and is closed to everyone else
// before the walk goes on: one left open (by an earlier version, which made
// them 0755) is closed, and one of another user, which they may have put
// there first, stops the walk with EPERM ("belongs to user N"). With create
// and the former rights of folders on the way (a change being undone), each
// such folder that is missing is made again as it was: owner-only from the
// moment it is made, then given its group and owner, then its mode, so that
// it is never more open than it was (where its owner or group cannot be
// given back, a run of another user may not give a folder away, it keeps
// the run's and loses the rights its mode gives the group it lacks). One
// that stands there must belong to the owner it had or to the run's user:
// one that someone else made there meanwhile stops the walk with EPERM,
// since what goes into it would be theirs to reach. The root is the
// caller's: a link in its own path is followed. A root that holds a NUL, or
// a step that is no entry name, fails the walk with EINVAL before anything
// is opened.
std::expected<FileDescriptor, WalkFailure> openFolderBelow(const QString& root, const PathSteps& steps,
                                                           bool create = false,
                                                           NewFolders newFolders = NewFolders::AsTheUmaskAllows,
                                                           const FormerRights& former = {});

// The mode that mkdir is given for a folder made so.
mode_t folderCreationMode(NewFolders newFolders);

// The first symbolic link among the folders on the way from root to the
// entry that steps name (every step but the last), each looked at from the
// one above without following any link: how many steps lead to it, 1 for a
// link directly below root. None when each folder on the way is a folder, or
// when the way ends before a link (a folder that does not exist yet, or
// something else than a folder in its place: whoever makes or moves
// something there meets it), the root itself included. The root is the
// caller's: a link in its own path is followed. The failure when a folder on the way cannot be looked
// at, or a step is no entry name (EINVAL).
std::expected<std::optional<qsizetype>, WalkFailure> firstLinkOnTheWay(const QString& root, const PathSteps& steps);

} // namespace zentor::platform

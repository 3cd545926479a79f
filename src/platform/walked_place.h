#pragma once

#include "platform/entry_at.h"
#include "platform/file_descriptor.h"
#include "platform/folder_walk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <expected>
#include <functional>
#include <optional>

namespace zentor::platform {

// An entry named by a path below a root folder: the root as its owner names
// it (a link in its own path is followed), and below it the path, whose
// folders are walked from the root one at a time without following any link
// (folder_walk). What is made, moved or removed there through an open place
// (openPlace) lands where the path says or nowhere: a link put on the way,
// by another user of a folder that allows it, say, even after every check,
// stops the walk instead of leading elsewhere.
struct PlaceBelow {
    QString root;
    QString subPath;
    // How the folders missing on the way are made, the root's own included,
    // where a walk makes them.
    NewFolders newFolders = NewFolders::AsTheUmaskAllows;
    // The rights that folders on the way had, by their path below the root,
    // where a change that removed them is undone: a walk that makes folders
    // makes them again so, and takes none that someone else made in their
    // place (openFolderBelow).
    FormerRights former{};

    // The root and the path as one, for messages.
    QString path() const;
};

// The folder of a place, open, and the entry's name in it.
class OpenPlace {
public:
    OpenPlace(FileDescriptor folder, QByteArray name);

    // The entry in the open folder itself, for the *at calls: they act in
    // the folder that was walked to, whatever stands on the way by now. Only
    // the entry's own name is looked up anew.
    EntryAt entry() const;

private:
    FileDescriptor folder;
    QByteArray name;
};

// Opens the folder of the place by walking to it; with makeFolders, the
// folders missing on the way are made as the walk goes (as the place's
// newFolders and former rights say, see openFolderBelow), and a missing root
// first, as its own path leads. The failure where a folder on the way is a
// link or a file (ELOOP or ENOTDIR), cannot be opened or made, is refused
// (EPERM), or where the path is not plain (an absolute path, a "..", a NUL:
// EINVAL).
std::expected<OpenPlace, WalkFailure> openPlace(const PlaceBelow& place, bool makeFolders);

// A folder on the way to a place: its path below the place's root, "/"
// between the parts.
struct FolderOnTheWay {
    QString subPath;
    FolderRights rights;
};

// The rights of every folder on the way from the place's root down to its
// entry (neither the root nor the entry), outermost first, each looked at
// from the one above without following a link; as far as the way goes
// through folders.
QList<FolderOnTheWay> foldersOnTheWay(const PlaceBelow& place);

// Removes the folder at the place while it is empty, never a link in its
// place nor anything a link on the way leads to; true when it went.
bool removeEmptyFolder(const PlaceBelow& folder);

} // namespace zentor::platform

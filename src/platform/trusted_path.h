#pragma once

#include "platform/file_descriptor.h"
#include "platform/made_folders.h"

#include <QString>
#include <expected>

namespace zentor::platform {

// Whether nobody but root and the user can change what the absolute path
// leads to: every folder from "/" down to it, and the entry itself, belongs to
// one of them, is no link, and is writable by nobody else (nor by a group
// other than root's). A folder on the way that everyone may write passes when
// it is sticky, as /tmp is: nobody else may then rename or remove what is
// ours in it. Otherwise the text names the first entry that fails, and why.
std::expected<void, QString> checkChangeableOnlyBy(const QString& path, unsigned user);

// Where the folder at the absolute path lies on disk, provided that nobody but
// root and the user can change where the path leads. The folders from "/"
// down to it, and what stands at the path, pass as for checkChangeableOnlyBy
// (what is not a folder is the caller's to refuse). A link on the way is followed when it belongs to root or the user: it
// lies in a folder that passed, so nobody else can swap it either; the walk
// goes on where it leads, ".." taken from there. Parts at the end that do not
// exist yet are added as written and judged by the folder they will be made
// in (below a file they cannot be). Otherwise the text names the first entry that fails, in double quotes,
// and why: "\"/tmp/x\" is a link that user 65534 can change".
std::expected<QString, QString> resolveFolderChangeableOnlyBy(const QString& path, unsigned user);

// The folder at the absolute path, open (O_PATH) for reading what lies
// beneath it by the descriptor, as a run that reads from that folder alone
// takes it: the folders on the way, and the folder itself, may be anyone's,
// but a link on the way is followed only when it belongs to root or the user
// and lies in a folder that nobody else can change, so that nobody else can
// put it there or swap it in. The walk goes on where the link leads, ".."
// taken from there, and the folder reached is opened without following any
// link, so that one put on the way meanwhile fails the open. Whatever stands
// at the path later, the descriptor stays on the folder opened. Otherwise
// the text names the entry that fails, in double quotes, and why:
// "\"/srv/repo\" is a link that user 65534 can change".
std::expected<FileDescriptor, QString> openFolderLinkedOnlyBy(const QString& path, unsigned user);

// Why makeFolderChangeableOnlyBy failed.
struct MakeFolderFailure {
    // As resolveFolderChangeableOnlyBy's: "\"/tmp/x\" belongs to user 65534".
    QString reason;
    // A folder could not be made at all: nothing stands at the path for
    // anyone to read or write there. Otherwise the path leads somewhere that
    // someone else could change, or that is not the folder made.
    bool missing = false;
    // What the call made before it failed.
    MadeFolders made;
};

// Makes the missing folders of a path that resolveFolderChangeableOnlyBy gave
// (mode 0755), each opened from the one above without following a link, then
// judges the path again: in a sticky folder someone else may have made one of
// them first, or taken a name away and put it back. It passes only when it
// still leads to the very folder made (or opened) here, which nobody else
// can then swap: whoever reads there by the path reaches that folder. Either
// way the folders that this call made, and no other, are told, for a caller
// that takes them away again when its run fails.
std::expected<MadeFolders, MakeFolderFailure> makeFolderChangeableOnlyBy(const QString& resolvedPath, unsigned user);

} // namespace zentor::platform

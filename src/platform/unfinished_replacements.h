#pragma once

#include <QString>

namespace zentor::platform {

// The temporaries that take a file's place once they are whole
// (ReplacementFile::createBeside, and the folders in which earlier versions
// made them) are told from a user's file by their name, owner and lock,
// which no user's file has by chance;
// unlike the part files of downloads, they bear no mark of an extended
// attribute (platform/temporary_mark). Their name is one that nobody types:
// beside the file, a dot, the file's name (as much of it as a name may hold
// with the rest), ".zentor-unfinished-" and six letters or digits
// (".zentor.credentials.zentor-unfinished-Ab12Cd"). And
// they are what only the program's own are: made by the user who runs it, a
// file of one name or a folder, and locked (flock) by their writer from the
// moment they are made until they are in place or gone, so that one that no
// lock holds is what a writer cut short left; so is one that others may
// open, whoever holds it (platform/leftover_lock).

// A fresh such name for the file at path, in its folder; nothing is made.
QString freshReplacementPath(const QString& path);
// The same name for a file of that name.
QString freshReplacementName(const QString& fileName);

// Removes what replacements of the file that were cut short left beside it:
// each entry of its folder named as above for that file that is all the
// rest as well (this user's, a file of one name or a folder, no writer
// holding it); a folder goes with what it holds, never following a link. Anything
// else stays: a user's file of any other name ("zentor.credentials.backup"),
// a link, another user's file, and the temporaries that older versions left
// (the file's name, a dot and six letters or digits), which are not named so.
void removeUnfinishedReplacements(const QString& path);

// The same for every file of the folder: what replacements of any file
// there that were cut short left. For a folder whose files take fresh names,
// where no later write finds what a write of another name left beside it.
void removeUnfinishedReplacementsIn(const QString& folder);

} // namespace zentor::platform

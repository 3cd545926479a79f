#pragma once

#include <QString>
#include <optional>

// Whether the process runs elevated, who may write to a directory, and
// symbolic links: the file-system side of the machine as callers need it.
namespace zentor::util {

// Whether the process runs with administrator rights.
bool isProcessElevated();

// The deepest existing directory on the way to path (the path itself when it
// exists); no value when not even the starting directory exists.
std::optional<QString> nearestExistingDirectory(const QString& path);

// True when only administrators can write to the path, judged by its nearest
// existing directory; false also when its rights cannot be read; no value when
// the test cannot be made.
std::optional<bool> isDirectoryRestricted(const QString& path);

// Why the path is not restricted, as isDirectoryRestricted judges it, in
// words for the user: what lets others write there, or, for a path that
// does not exist yet, the folder it would be made in ("\"/tmp/x\" does not
// exist and \"/tmp\", where it would be made, can be written by other users;
// make it first, or choose a folder only you may write"). Nothing when it is
// restricted or cannot be judged.
std::optional<QString> unrestrictedCause(const QString& path);

// Gives the directory the rights of the Program Files folder unless it is
// restricted already; true when it is restricted afterwards.
bool restrictDirectoryAccess(const QString& path);

// Replaces the rights of the special directory that subPath names below the
// known folder: readable by users, writable by them too when userWritable.
// Reached from the folder without following a link, so that a link a user
// put on the way never carries the rights elsewhere.
bool setSpecialDirectoryRights(const QString& folder, const QString& subPath, bool userWritable);

// Creates linkPath pointing at target, stored exactly as given (a relative
// target stays relative to the link's folder); true when the link exists.
bool createSymbolicLink(const QString& target, const QString& linkPath);

} // namespace zentor::util

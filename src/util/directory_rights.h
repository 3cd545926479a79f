#pragma once

#include <QString>
#include <optional>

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

// Gives the directory the rights of the Program Files folder unless it is
// restricted already; true when it is restricted afterwards.
bool restrictDirectoryAccess(const QString& path);

// Replaces the rights of a special directory: readable by users, writable by
// them too when userWritable.
bool setSpecialDirectoryRights(const QString& path, bool userWritable);

} // namespace zentor::util

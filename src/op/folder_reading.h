#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace zentor::op {

// What a look at a path, a link followed, found there.
enum class PathKind { Missing, Folder, Other };

// The errno value where the look itself failed for another cause than that
// nothing stands there (a folder on the way that may not be entered, say):
// such a path is neither missing nor found.
std::expected<PathKind, int> lookAt(const QString& path);

// That the folder cannot be read, with the system's cause, and where the
// cause is a right that the user lacks, what to do about it (where a folder
// on its way lets the user through to none below it, about that folder):
// "\"/opt/varo\" cannot be read: Permission denied. It belongs to user 0:
// run the command as that user, or have that user let user 65534 read it."
QString unreadableFolder(const QString& folder, int error);

// Where a folder on the way to the path may not be entered (EACCES or
// EPERM as the path is looked at): that folder, the last that can be looked
// at, and the errno value. Nothing where the path can be looked at, or is
// missing, or the look fails for another cause.
struct Unreachable {
    QString folder;
    int error = 0;
};
std::optional<Unreachable> unreachableThrough(const QString& path);

// The names of every entry of the folder, hidden ones too; or, where it
// cannot be listed, that it cannot be read (unreadableFolder). What a folder
// holds is judged only from a listing that succeeded: one that failed tells
// nothing of it, least of all that it is empty.
std::expected<QStringList, QString> folderEntries(const QString& folder);

} // namespace zentor::op

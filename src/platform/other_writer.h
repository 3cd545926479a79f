#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>

namespace zentor::platform {

// Who else but root and the user may change the entry described, if anyone:
// "belongs to user N", "is writable by group N" (a group other than root's),
// "is writable by everyone", or what its access control lists let others do
// ("is writable by user N through its ACL"; for a folder at the end of a
// walk, where the run makes entries, "lets user N write what is made in it
// through its default ACL"). A sticky folder on the way passes although
// everyone, or those its access list names, may write it: nobody else may
// then rename or remove what is ours in it. The lists are read from the entry itself: from the path (a link
// there not followed) or through the open descriptor. A list that cannot be
// read counts against the entry.
std::optional<QString> otherWriter(const QString& path, const struct stat& status, unsigned user, bool onTheWay);
std::optional<QString> otherWriter(int descriptor, const struct stat& status, unsigned user, bool onTheWay);

} // namespace zentor::platform

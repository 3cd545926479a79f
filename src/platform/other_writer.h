#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>

namespace zentor::platform {

// Who else but root and the user may change the entry described, if anyone:
// "belongs to user N", "is writable by group N" (a group other than root's)
// or "is writable by everyone". A sticky folder on the way passes although
// everyone may write it: nobody else may then rename or remove what is ours
// in it.
std::optional<QString> otherWriter(const struct stat& status, unsigned user, bool onTheWay);

} // namespace zentor::platform

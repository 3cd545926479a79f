#pragma once

#include <QString>

#include <expected>

namespace zentor::platform {

// Takes every right of group and others from the regular file at the path,
// so that no other user can open it from then on (a descriptor opened before
// keeps what it was opened for). The mode is changed through a descriptor
// opened without following a link: a link at the path is refused (ELOOP),
// and so is what is not a regular file (EINVAL). Nothing at the path, or
// nothing to take: done. The errno value otherwise (EPERM for a file that
// only its owner may change).
std::expected<void, int> restrictToOwner(const QString& path);

// Whether opening the file at the path for reading is refused for want of
// rights (EACCES), as another user's private file is.
bool isReadRefused(const QString& path);

// Whether this process, as its effective user and groups, may use what the
// path leads to as asked (R_OK, W_OK and X_OK or'ed), its access control
// list and a read-only file system counted; the errno value when it may not
// (EACCES, EROFS, ENOENT...).
std::expected<void, int> checkEffectiveAccess(const QString& path, int mode);

} // namespace zentor::platform

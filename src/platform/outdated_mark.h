#pragma once

#include <QString>

#include <expected>

namespace zentor::platform {

// The mark of a file whose content is known to be out of date while it is
// still read: its modification time set back to the epoch, which no write
// gives it, so that the content and the name stay as they are. Setting it
// needs the rights of the file's owner and does not follow a link. The errno
// value on failure (ENOENT when nothing stands at the path).
std::expected<void, int> markOutdated(const QString& path);

// Whether the file at the path bears the mark (a link is not followed).
bool isMarkedOutdated(const QString& path);

} // namespace zentor::platform

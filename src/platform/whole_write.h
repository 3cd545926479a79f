#pragma once

#include <QtGlobal>

#include <expected>

namespace zentor::platform {

// Writes all the bytes to the open file descriptor, taking up where a short
// write stopped, so that a write that cannot go on fails with the system's
// own reason (ENOSPC when the disk is full) rather than a count that is
// merely short. The errno value on failure.
std::expected<void, int> writeWhole(int descriptor, const char* data, qint64 size);

} // namespace zentor::platform

#pragma once

#include <QString>

#include <expected>

namespace zentor::platform {

// Makes what a folder lists durable: the names of the files moved into or out
// of it, and of the folders made in it, reach the disk before this returns
// (fsync of the folder itself). The errno value on failure.
std::expected<void, int> syncDirectory(const QString& path);

} // namespace zentor::platform

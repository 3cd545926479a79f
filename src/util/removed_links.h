#pragma once

#include <QString>

#include <optional>

namespace zentor::util {

// Deletes the symbolic link at path itself, dangling or not, never what it
// points to; its stored target, exactly as written, when it went. A path that
// holds no link is left alone.
std::optional<QString> removeSymbolicLink(const QString& path);

} // namespace zentor::util

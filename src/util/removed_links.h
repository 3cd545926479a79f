#pragma once

#include "platform/walked_place.h"

#include <QString>

#include <expected>
#include <optional>

namespace zentor::util {

// Deletes the symbolic link at path itself, dangling or not, never what it
// points to; its stored target, exactly as written, when it went. A path that
// holds no link is left alone.
std::optional<QString> removeSymbolicLink(const QString& path);
// The same for the link at the place, its folder reached without following a
// link on the way: a link put there leaves everything where it leads alone.
// The system's reason (an errno value) when it did not go.
std::expected<QString, int> removeSymbolicLink(const platform::PlaceBelow& place);

} // namespace zentor::util

#include "util/removed_links.h"

#include "platform/symbolic_link.h"

#include <QFile>

namespace zentor::util {

std::optional<QString> removeSymbolicLink(const QString& path)
{
    // Reading the stored target is what tells a link from anything else.
    const std::expected<QString, int> target = platform::readSymbolicLink(path);
    if (!target || !QFile::remove(path))
        return std::nullopt;
    return *target;
}

std::optional<QString> removeSymbolicLink(const platform::PlaceBelow& place)
{
    const std::expected<platform::OpenPlace, platform::WalkFailure> open = platform::openPlace(place, false);
    return open ? removeSymbolicLink(open->path()) : std::nullopt;
}

} // namespace zentor::util

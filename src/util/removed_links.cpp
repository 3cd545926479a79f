/*
 * Removes a symbolic link either by plain path or by a place whose folder is opened without
 * following links. Both go through platform::removeSymbolicLink.
 */
#include "util/removed_links.h"

#include "platform/symbolic_link.h"

namespace zentor::util {

namespace {

std::optional<QString> removeLinkAt(const platform::EntryAt& link)
{
    const std::expected<QString, int> target = platform::removeSymbolicLink(link);
    // Any failure is reduced to no value here, and the errno is dropped.
    if (!target)
        return std::nullopt;
    return *target;
}

} // namespace

std::optional<QString> removeSymbolicLink(const QString& path)
{
    return removeLinkAt(platform::entryAtPath(path));
}

std::expected<QString, int> removeSymbolicLink(const platform::PlaceBelow& place)
{
    const std::expected<platform::OpenPlace, platform::WalkFailure> open = platform::openPlace(place, false);
    if (!open)
        return std::unexpected(open.error().code);
    return platform::removeSymbolicLink(open->entry());
}

} // namespace zentor::util

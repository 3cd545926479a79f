#include "platform/walked_place.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <utility>

#include <unistd.h>

namespace zentor::platform {

QString PlaceBelow::path() const
{
    return QDir::cleanPath(root + QLatin1Char('/') + subPath);
}

OpenPlace::OpenPlace(FileDescriptor folder, QByteArray name) : folder(std::move(folder)), name(std::move(name)) {}

EntryAt OpenPlace::entry() const
{
    return EntryAt{folder.get(), name};
}

std::expected<OpenPlace, WalkFailure> openPlace(const PlaceBelow& place, bool makeFolders)
{
    std::expected<PathSteps, WalkFailure> steps = stepsBelow(place.root, place.subPath);
    if (!steps)
        return std::unexpected(steps.error());
    if (steps->isEmpty())
        return std::unexpected(WalkFailure{place.path(), EINVAL});
    const QByteArray name = steps->takeLast();
    // The root is the caller's, made as its path leads.
    if (makeFolders && !QDir().mkpath(place.root))
        return std::unexpected(WalkFailure{QDir::cleanPath(place.root), errno != 0 ? errno : EACCES});
    std::expected<FileDescriptor, WalkFailure> folder = openFolderBelow(place.root, *steps, makeFolders);
    if (!folder)
        return std::unexpected(folder.error());
    return OpenPlace(std::move(*folder), name);
}

bool removeEmptyFolder(const PlaceBelow& folder)
{
    const std::expected<OpenPlace, WalkFailure> place = openPlace(folder, false);
    if (!place)
        return false;
    const EntryAt entry = place->entry();
    return ::unlinkat(entry.folder, entry.name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace zentor::platform

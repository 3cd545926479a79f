#include "platform/folder_walk.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zentor::platform {

FileDescriptor openSubfolder(int parent, const QByteArray& name)
{
    return FileDescriptor(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::expected<PathSteps, WalkFailure> stepsBelow(const QString& root, const QString& subPath)
{
    const WalkFailure refused{QDir::cleanPath(root) + QLatin1Char('/') + withControlsEscaped(subPath), EINVAL};
    const QString cleaned = QDir::cleanPath(subPath);
    // A text whose bytes read back as another would walk to another place.
    if (QDir::isAbsolutePath(subPath) || !reachesTheSystemWhole(cleaned))
        return std::unexpected(refused);
    PathSteps steps;
    for (const QByteArray& step : QFile::encodeName(cleaned).split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        if (!isEntryName(step))
            return std::unexpected(refused);
        steps.append(step);
    }
    return steps;
}

std::expected<FileDescriptor, WalkFailure> openFolderBelow(const QString& root, const PathSteps& steps, bool create)
{
    QString path = QDir::cleanPath(root);
    const QByteArray rootName = QFile::encodeName(path);
    if (rootName.contains('\0') || !std::all_of(steps.cbegin(), steps.cend(), isEntryName))
        return std::unexpected(WalkFailure{withControlsEscaped(path), EINVAL});
    FileDescriptor folder(::open(rootName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return std::unexpected(WalkFailure{path, errno});
    for (const QByteArray& name : steps) {
        path = QDir::cleanPath(path + QLatin1Char('/') + QFile::decodeName(name));
        FileDescriptor next = openSubfolder(folder.get(), name);
        // Made by someone else in between counts as made.
        if (!next.isOpen() && errno == ENOENT && create &&
            (::mkdirat(folder.get(), name.constData(), 0777) == 0 || errno == EEXIST))
            next = openSubfolder(folder.get(), name);
        if (!next.isOpen())
            return std::unexpected(WalkFailure{path, errno});
        folder = std::move(next);
    }
    return folder;
}

} // namespace zentor::platform

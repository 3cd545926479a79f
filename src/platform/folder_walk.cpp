#include "platform/folder_walk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zentor::platform {

FileDescriptor openSubfolder(int parent, const QByteArray& name)
{
    return FileDescriptor(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::expected<QStringList, WalkFailure> stepsBelow(const QString& root, const QString& subPath)
{
    QStringList steps = QDir::cleanPath(subPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    steps.removeAll(QStringLiteral("."));
    if (QDir::isAbsolutePath(subPath) || steps.contains(QStringLiteral("..")))
        return std::unexpected(WalkFailure{QDir::cleanPath(root) + QLatin1Char('/') + subPath, EINVAL});
    return steps;
}

std::expected<FileDescriptor, WalkFailure> openFolderBelow(const QString& root, const QStringList& steps, bool create)
{
    QString path = QDir::cleanPath(root);
    FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return std::unexpected(WalkFailure{path, errno});
    for (const QString& step : steps) {
        path = QDir::cleanPath(path + QLatin1Char('/') + step);
        const QByteArray name = QFile::encodeName(step);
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

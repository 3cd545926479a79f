#include "platform/symbolic_link.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<QString, int> readSymbolicLink(const QString& linkPath)
{
    const QByteArray path = QFile::encodeName(linkPath);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return std::unexpected(errno);
    if (!S_ISLNK(status.st_mode))
        return std::unexpected(EINVAL);
    // The size lstat reports may be 0 for some file systems; grow until the
    // whole target fits.
    QByteArray target(qMax<qint64>(status.st_size, 64) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::unexpected(errno);
        if (length < target.size()) {
            target.truncate(int(length));
            return QFile::decodeName(target);
        }
        target.resize(target.size() * 2);
    }
}

std::expected<void, int> moveSymbolicLink(const QString& from, const QString& to)
{
    const auto target = readSymbolicLink(from);
    if (!target)
        return std::unexpected(target.error());
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EXDEV)
        return std::unexpected(errno);
    if (const auto created = createSymbolicLink(*target, to); !created)
        return created;
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(destination.constData());
        return std::unexpected(error);
    }
    return {};
}

} // namespace zentor::platform

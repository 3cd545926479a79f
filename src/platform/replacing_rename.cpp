#include "platform/replacing_rename.h"

#include "platform/path_steps.h"
#include "platform/symbolic_link.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace zentor::platform {

namespace {

// A copy of the file or link at from, at the path part.
std::expected<void, int> copyEntry(const QString& from, const QString& part)
{
    if (const std::expected<QString, int> target = readSymbolicLink(from))
        return createSymbolicLink(*target, part);
    if (!QFile::copy(from, part))
        return std::unexpected(EIO);
    return {};
}

} // namespace

std::expected<void, int> renameReplacing(const QString& from, const QString& to)
{
    if (!reachesTheSystemWhole(from) || !reachesTheSystemWhole(to))
        return std::unexpected(EINVAL);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::rename(source.constData(), destination.constData()) == 0)
        return {};
    if (errno != EXDEV)
        return std::unexpected(errno);
    // The copy waits under a name of its own until it is whole.
    const QByteArray part = QFile::encodeName(to + QStringLiteral(".zentor-part"));
    ::unlink(part.constData());
    if (const std::expected<void, int> copied = copyEntry(from, QFile::decodeName(part)); !copied) {
        ::unlink(part.constData());
        return copied;
    }
    if (::rename(part.constData(), destination.constData()) != 0) {
        const int error = errno;
        ::unlink(part.constData());
        return std::unexpected(error);
    }
    if (::unlink(source.constData()) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::platform

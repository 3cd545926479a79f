#include "settings/config_file_content.h"

#include "platform/file_descriptor.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zentor {

namespace {

QString tooLargeText(const QString& path, qint64 size)
{
    return QStringLiteral("\"%1\" holds %2 bytes, more than the %3 MiB that a configuration file may hold")
        .arg(path, QString::number(size), QString::number(largestConfigFileSize / (1024 * 1024)));
}

// Why the path could not be opened: a link there is named with what it
// leads to.
QString notOpened(const QString& path, int error)
{
    if (const std::expected<QString, int> target = platform::readSymbolicLink(path)) {
        if (error == ELOOP)
            return QStringLiteral("\"%1\" is a link (to \"%2\"), which is not followed").arg(path, *target);
        return QStringLiteral("\"%1\" is a link to \"%2\", which cannot be opened: %3")
            .arg(path, *target, platform::systemErrorText(error));
    }
    return QStringLiteral("\"%1\" cannot be opened: %2").arg(path, platform::systemErrorText(error));
}

} // namespace

std::expected<std::optional<ConfigFileContent>, QString> readConfigFile(const QString& path, LinkAtPath link)
{
    const int noFollow = link == LinkAtPath::Refused ? O_NOFOLLOW : 0;
    const platform::FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    if (!file.isOpen()) {
        const int error = errno;
        // Nothing at the path is no file; a link there that leads nowhere is
        // a link.
        struct stat standing {};
        if (error == ENOENT && ::lstat(QFile::encodeName(path).constData(), &standing) != 0 && errno == ENOENT)
            return std::nullopt;
        // A socket is opened by nobody ("No such device or address"): it is
        // named for what it is.
        if (error == ENXIO && ::stat(QFile::encodeName(path).constData(), &standing) == 0
            && !S_ISREG(standing.st_mode))
            return std::unexpected(notAFileText(path, standing.st_mode));
        return std::unexpected(notOpened(path, error));
    }
    ConfigFileContent content{};
    if (::fstat(file.get(), &content.status) != 0)
        return std::unexpected(
            QStringLiteral("\"%1\" cannot be read: %2").arg(path, platform::systemErrorText(errno)));
    if (!S_ISREG(content.status.st_mode))
        return std::unexpected(notAFileText(path, content.status.st_mode));
    // Read whole, a file of gigabytes (a disk image that a link leads to)
    // ended every command.
    if (content.status.st_size > largestConfigFileSize)
        return std::unexpected(tooLargeText(path, content.status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(
                QStringLiteral("\"%1\" cannot be read: %2").arg(path, platform::systemErrorText(errno)));
        }
        content.bytes.append(buffer, int(count));
        // A file that grows while it is read.
        if (content.bytes.size() > largestConfigFileSize)
            return std::unexpected(tooLargeText(path, content.bytes.size()));
    }
    return content;
}

QString notAFileText(const QString& path, mode_t mode)
{
    QString kind = QStringLiteral("a socket");
    if (S_ISDIR(mode))
        kind = QStringLiteral("a folder");
    else if (S_ISFIFO(mode))
        kind = QStringLiteral("a pipe");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = QStringLiteral("a device");
    if (const std::expected<QString, int> target = platform::readSymbolicLink(path))
        return QStringLiteral("\"%1\" is a link to \"%2\", which is %3, not a file").arg(path, *target, kind);
    return QStringLiteral("\"%1\" is %2, not a file").arg(path, kind);
}

} // namespace zentor

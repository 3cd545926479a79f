/*
 * Reads and writes files that only the running user may use. Reading opens the path without
 * following a link and without blocking, then judges the opened file itself. That file must be a
 * regular file of the effective user. If group or others have any mode bit, it is narrowed to 0600
 * before being read to the end. Writing judges the entry with lstat, then writes a new owner-only
 * file beside the path and puts it in place. notOurs is the refusal rule both share, and failure
 * joins the path with the error text.
 */
#include "platform/owner_only_file.h"

#include "platform/file_descriptor.h"
#include "platform/replacement_file.h"
#include "platform/stop_point.h"
#include "platform/system_error.h"
#include "platform/whole_write.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;
// Any group or other bit: a mode of 0644 keeps 0044 under this mask, so such a file gets narrowed.
constexpr mode_t openToOthers = S_IRWXG | S_IRWXO;

QString failure(const QString& path, int code)
{
    return path + QStringLiteral(": ") + systemErrorText(code);
}

// Why the entry described cannot be taken as our own file, if it cannot.
std::optional<QString> notOurs(const QString& path, const struct stat& status)
{
    // From readOwnerOnlyFile this cannot match, since fstat describes the file the open reached;
    // it matters for the lstat status that writeOwnerOnlyFile passes.
    if (S_ISLNK(status.st_mode))
        return path + QStringLiteral(" is a link");
    if (!S_ISREG(status.st_mode))
        return path + QStringLiteral(" is not a regular file");
    // Compared with the effective user, the identity the system checks access against.
    if (status.st_uid != ::geteuid())
        return path + QStringLiteral(" belongs to user %1").arg(status.st_uid);
    return std::nullopt;
}

std::expected<QByteArray, QString> readAll(int descriptor, const QString& path)
{
    QByteArray bytes;
    char buffer[4096];
    // Reads until read returns 0; a 10000-byte file typically comes in as 4096, 4096 and 1808
    // bytes, then 0. A call interrupted by a signal is retried rather than failed.
    for (;;) {
        const ssize_t step = ::read(descriptor, buffer, sizeof buffer);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return std::unexpected(failure(path, errno));
        if (step == 0)
            return bytes;
        bytes.append(buffer, step);
    }
}

} // namespace

std::expected<OwnerOnlyContent, QString> readOwnerOnlyFile(const QString& path)
{
    // Not blocking: a pipe planted at the path must not hold the run.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        // A missing file is no error: the content comes back with no bytes and narrowed false.
        if (errno == ENOENT)
            return OwnerOnlyContent{};
        // O_NOFOLLOW makes open fail with ELOOP when the last name is a link.
        if (errno == ELOOP)
            return std::unexpected(path + QStringLiteral(" is a link"));
        return std::unexpected(failure(path, errno));
    }
    struct stat status {};
    // Judging the open descriptor rather than the path means an entry swapped in after the open
    // cannot change what is checked.
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(failure(path, errno));
    if (const std::optional<QString> refusal = notOurs(path, status))
        return std::unexpected(*refusal);
    OwnerOnlyContent content;
    // Narrowed before anything is read, so the bytes are only taken once no one else has access.
    if (status.st_mode & openToOthers) {
        if (::fchmod(file.get(), ownerOnly) != 0)
            return std::unexpected(failure(path, errno));
        content.narrowed = true;
    }
    const std::expected<QByteArray, QString> bytes = readAll(file.get(), path);
    if (!bytes)
        return std::unexpected(bytes.error());
    content.bytes = *bytes;
    return content;
}

std::expected<void, QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // lstat so that a link at the path is seen as a link. ENOENT means there is nothing to refuse,
    // and a new file may be made; any other error stops before anything is created.
    if (::lstat(name.constData(), &status) == 0) {
        if (const std::optional<QString> refusal = notOurs(path, status))
            return std::unexpected(*refusal);
    } else if (errno != ENOENT) {
        return std::unexpected(failure(path, errno));
    }

    // Made new (never through a link) and owner-only from the start; the
    // name is taken by rename, which replaces a link planted meanwhile
    // rather than writing through it.
    std::expected<ReplacementFile, int> replacement = ReplacementFile::createBeside(path, ownerOnly);
    if (!replacement)
        return std::unexpected(failure(path, replacement.error()));
    // putInPlace flushes it to disk before it takes the name.
    if (const std::expected<void, int> written = writeWhole(replacement->descriptor(), bytes.constData(), bytes.size());
        !written)
        return std::unexpected(failure(replacement->path(), written.error()));
    stopPoint("owner-only-file-written");
    // The name is taken only after the whole write succeeded; an earlier failure leaves whatever
    // stood at the path untouched.
    if (const std::expected<void, int> placed = replacement->putInPlace(); !placed)
        return std::unexpected(failure(path, placed.error()));
    return {};
}

} // namespace zentor::platform

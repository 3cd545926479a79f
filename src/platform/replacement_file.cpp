#include "platform/replacement_file.h"

#include "platform/directory_sync.h"
#include "platform/file_identity.h"
#include "platform/leftover_lock.h"
#include "platform/new_file.h"
#include "platform/stop_point.h"
#include "platform/temporary_mark.h"
#include "platform/unfinished_replacements.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zentor::platform {

namespace {

// Removes what a replacement cut short left at the name: a file that no
// writer holds (see lockLeftover), or a link, which goes as a link. EBUSY
// when a writer holds it. Whoever removes a file holds its lock meanwhile,
// so that its writer, which locks it as soon as it is made, never writes a
// file that has lost its name.
std::expected<void, int> removeLeftover(const QByteArray& name)
{
    const FileDescriptor standing(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (standing.isOpen()) {
        if (const std::expected<void, int> locked = lockLeftover(standing.get()); !locked)
            return std::unexpected(locked.error() == EWOULDBLOCK ? EBUSY : locked.error());
        // Removed or replaced meanwhile: the caller looks again.
        if (!leadsTo(name, standing.get()))
            return {};
    } else if (errno == ENOENT) {
        return {};
    } else if (errno != ELOOP) {
        return std::unexpected(errno);
    }
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    return {};
}

} // namespace

std::expected<ReplacementFile, int> ReplacementFile::create(const QString& temporaryPath, const QString& targetPath,
                                                            unsigned mode)
{
    const QByteArray name = QFile::encodeName(temporaryPath);
    // Another run may make or remove the name between two steps here; a few
    // rounds settle who has it.
    for (int round = 0; round < 3; ++round) {
        std::expected<FileDescriptor, int> made = createNewFile(temporaryPath, S_IRUSR | S_IWUSR);
        if (made) {
            // A file that another took for a leftover before its lock is theirs to remove.
            if (::flock(made->get(), LOCK_EX | LOCK_NB) == 0 && leadsTo(name, made->get()))
                return ReplacementFile(std::move(*made), temporaryPath, targetPath, mode);
            continue;
        }
        if (made.error() != EEXIST)
            return std::unexpected(made.error());
        if (const std::expected<void, int> removed = removeLeftover(name); !removed)
            return std::unexpected(removed.error());
    }
    return std::unexpected(EBUSY);
}

std::expected<ReplacementFile, int> ReplacementFile::createMarked(const QString& temporaryPath,
                                                                  const QString& targetPath, unsigned mode)
{
    bool marked = false;
    // Locked and marked before it has the name, so that a kill never leaves
    // an unmarked file there. Nobody takes an unmarked file for a leftover:
    // the lock comes first.
    const auto lockAndMark = [&](int file) -> std::expected<void, int> {
        stopPoint("marked-file-made");
        if (::flock(file, LOCK_EX | LOCK_NB) != 0)
            return std::unexpected(errno);
        marked = markAsTemporary(file, QFile::encodeName(QFileInfo(temporaryPath).fileName())).has_value();
        return {};
    };
    std::expected<FileDescriptor, int> made = createNewFileReadied(temporaryPath, S_IRUSR | S_IWUSR, lockAndMark);
    if (!made)
        return std::unexpected(made.error());
    ReplacementFile replacement(std::move(*made), temporaryPath, targetPath, mode);
    replacement.marked = marked;
    return replacement;
}

std::expected<ReplacementFile, int> ReplacementFile::createBeside(const QString& targetPath, unsigned mode)
{
    // A fresh name that is taken, or that another run took for a leftover
    // before it was locked, gives way to the next.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString temporaryPath = freshReplacementPath(targetPath);
        std::expected<FileDescriptor, int> made = createNewFile(temporaryPath, S_IRUSR | S_IWUSR);
        if (!made && made.error() != EEXIST)
            return std::unexpected(made.error());
        if (made && ::flock(made->get(), LOCK_EX | LOCK_NB) == 0 && leadsTo(QFile::encodeName(temporaryPath), made->get()))
            return ReplacementFile(std::move(*made), temporaryPath, targetPath, mode);
    }
    return std::unexpected(EEXIST);
}

ReplacementFile::ReplacementFile(FileDescriptor file, QString temporaryPath, QString targetPath, unsigned mode)
    : file(std::move(file)), temporaryPath(std::move(temporaryPath)), targetPath(std::move(targetPath)), mode(mode)
{
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file(std::move(other.file))
    , temporaryPath(std::exchange(other.temporaryPath, QString()))
    , targetPath(std::move(other.targetPath))
    , mode(other.mode)
    , marked(other.marked)
    , placed(other.placed)
{
}

ReplacementFile::~ReplacementFile()
{
    // A replacement that was moved on has no name left to remove.
    if (placed || temporaryPath.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(temporaryPath);
    if (leadsTo(name, file.get()))
        ::unlink(name.constData());
}

std::expected<void, int> ReplacementFile::putInPlace(Placing placing)
{
    if (::fsync(file.get()) != 0)
        return std::unexpected(errno);
    const unsigned flags = placing == Placing::NeverReplacing ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, QFile::encodeName(temporaryPath).constData(), AT_FDCWD,
                    QFile::encodeName(targetPath).constData(), flags) != 0)
        return std::unexpected(errno);
    placed = true;
    // The target is nobody's replacement under way, nor a temporary.
    if (marked)
        unmarkTemporary(file.get());
    // Only now may others open it: a kill before the mode leaves the whole
    // file under the target's name, owner-only, never a temporary that
    // another user could open and hold locked.
    stopPoint("replacement-named");
    const int modeError = ::fchmod(file.get(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    ::flock(file.get(), LOCK_UN);
    if (const std::expected<void, int> synced = syncDirectory(QFileInfo(targetPath).path()); !synced)
        return synced;
    if (modeError != 0)
        return std::unexpected(modeError);
    return {};
}

} // namespace zentor::platform

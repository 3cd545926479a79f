#include "platform/replacement_file.h"

#include "platform/file_identity.h"
#include "platform/leftover_lock.h"
#include "platform/new_file.h"
#include "platform/path_steps.h"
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
std::expected<void, int> removeLeftover(const EntryAt& leftover)
{
    const FileDescriptor standing(::openat(leftover.folder, leftover.name.constData(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (standing.isOpen()) {
        if (const std::expected<void, int> locked = lockLeftover(standing.get()); !locked)
            return std::unexpected(locked.error() == EWOULDBLOCK ? EBUSY : locked.error());
        // Removed or replaced meanwhile: the caller looks again.
        if (!leadsTo(leftover, standing.get()))
            return {};
    } else if (errno == ENOENT) {
        return {};
    } else if (errno != ELOOP) {
        return std::unexpected(errno);
    }
    if (::unlinkat(leftover.folder, leftover.name.constData(), 0) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    return {};
}

// A copy of the open folder's descriptor for a replacement to hold, so that
// it acts there for as long as it lives; none for paths (AT_FDCWD).
std::expected<FileDescriptor, int> heldFolder(int folder)
{
    if (folder == AT_FDCWD)
        return FileDescriptor();
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy.isOpen())
        return std::unexpected(errno);
    return copy;
}

} // namespace

std::expected<ReplacementFile, int> ReplacementFile::create(const QString& temporaryPath, const QString& targetPath,
                                                            unsigned mode)
{
    const EntryAt temporary = entryAtPath(temporaryPath);
    // Another run may make or remove the name between two steps here; a few
    // rounds settle who has it.
    for (int round = 0; round < 3; ++round) {
        std::expected<FileDescriptor, int> made = createNewFile(temporaryPath, S_IRUSR | S_IWUSR);
        if (made) {
            // A file that another took for a leftover before its lock is theirs to remove.
            if (::flock(made->get(), LOCK_EX | LOCK_NB) == 0 && leadsTo(temporary, made->get()))
                return ReplacementFile(std::move(*made), FileDescriptor(), temporary.name,
                                       QFile::encodeName(targetPath), mode);
            continue;
        }
        if (made.error() != EEXIST)
            return std::unexpected(made.error());
        if (const std::expected<void, int> removed = removeLeftover(temporary); !removed)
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
    ReplacementFile replacement(std::move(*made), FileDescriptor(), QFile::encodeName(temporaryPath),
                                QFile::encodeName(targetPath), mode);
    replacement.marked = marked;
    return replacement;
}

std::expected<ReplacementFile, int> ReplacementFile::createBeside(const QString& targetPath, unsigned mode)
{
    if (!reachesTheSystemWhole(targetPath))
        return std::unexpected(EINVAL);
    return createBeside(entryAtPath(QFileInfo(targetPath).absoluteFilePath()), mode);
}

std::expected<ReplacementFile, int> ReplacementFile::createBeside(const EntryAt& target, unsigned mode)
{
    std::expected<FileDescriptor, int> folder = heldFolder(target.folder);
    if (!folder)
        return std::unexpected(folder.error());
    const QString fileName = QFile::decodeName(target.fileName());
    // A fresh name that is taken, or that another run took for a leftover
    // before it was locked, gives way to the next.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const EntryAt temporary = target.beside(QFile::encodeName(freshReplacementName(fileName)));
        std::expected<FileDescriptor, int> made = createNewFile(temporary, S_IRUSR | S_IWUSR);
        if (!made && made.error() != EEXIST)
            return std::unexpected(made.error());
        if (made && ::flock(made->get(), LOCK_EX | LOCK_NB) == 0 && leadsTo(temporary, made->get()))
            return ReplacementFile(std::move(*made), std::move(*folder), temporary.name, target.name, mode);
    }
    return std::unexpected(EEXIST);
}

ReplacementFile::ReplacementFile(FileDescriptor file, FileDescriptor folder, QByteArray temporaryName,
                                 QByteArray targetName, unsigned mode)
    : file(std::move(file))
    , folder(std::move(folder))
    , temporaryName(std::move(temporaryName))
    , targetName(std::move(targetName))
    , mode(mode)
{
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file(std::move(other.file))
    , folder(std::move(other.folder))
    , temporaryName(std::exchange(other.temporaryName, QByteArray()))
    , targetName(std::move(other.targetName))
    , mode(other.mode)
    , marked(other.marked)
    , placed(other.placed)
{
}

ReplacementFile::~ReplacementFile()
{
    // A replacement that was moved on has no name left to remove.
    if (placed || temporaryName.isEmpty())
        return;
    if (leadsTo(temporary(), file.get()))
        ::unlinkat(temporary().folder, temporaryName.constData(), 0);
}

QString ReplacementFile::path() const
{
    return QFile::decodeName(temporaryName);
}

EntryAt ReplacementFile::temporary() const
{
    return EntryAt{folder.isOpen() ? folder.get() : AT_FDCWD, temporaryName};
}

EntryAt ReplacementFile::target() const
{
    return EntryAt{folder.isOpen() ? folder.get() : AT_FDCWD, targetName};
}

std::expected<void, int> ReplacementFile::putInPlace(Placing placing)
{
    if (::fsync(file.get()) != 0)
        return std::unexpected(errno);
    const unsigned flags = placing == Placing::NeverReplacing ? RENAME_NOREPLACE : 0;
    const EntryAt from = temporary();
    const EntryAt to = target();
    if (::renameat2(from.folder, from.name.constData(), to.folder, to.name.constData(), flags) != 0)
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
    if (const std::expected<void, int> synced = syncFolderOf(to); !synced)
        return synced;
    if (modeError != 0)
        return std::unexpected(modeError);
    return {};
}

} // namespace zentor::platform

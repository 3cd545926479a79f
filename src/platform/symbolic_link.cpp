/*
 * Creates, replaces, reads, removes and moves symbolic links at entries of open folders. The path
 * forms first reject bytes the system would read otherwise, then resolve to an entry. Replacement
 * makes the link under a random hidden name beside the entry and renames it over the entry, so the
 * entry changes in one step. removeUnfinishedLinkReplacements clears such names that a kill left
 * behind, matching both the name shape and the stored target. The remove and move paths call
 * readSymbolicLink to confirm that a link stands there before they act.
 */
#include "platform/symbolic_link.h"

#include "platform/file_descriptor.h"
#include "platform/folder_entries.h"
#include "platform/free_name_rename.h"
#include "platform/path_steps.h"
#include "platform/stop_point.h"
#include "types/own_names.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// Hidden, and short enough beside any name the folder may hold.
const QString freshNamePrefix = types::linkTemporaryPrefix();
constexpr int freshNameLetters = types::freshLetterCount;

// Each letter is drawn from 62 characters, so a clash with an existing name is rare, and
// replaceSymbolicLink tries another on one.
QString freshName()
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString name = freshNamePrefix;
    for (int letter = 0; letter < freshNameLetters; ++letter)
        name += alphabet[int(QRandomGenerator::global()->bounded(quint32(alphabet.size())))];
    return name;
}

} // namespace

std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath)
{
    if (!reachesTheSystemWhole(linkPath))
        return std::unexpected(EINVAL);
    return createSymbolicLink(target, entryAtPath(linkPath));
}

std::expected<void, int> createSymbolicLink(const QString& target, const EntryAt& link)
{
    if (!reachesTheSystemWhole(target))
        return std::unexpected(EINVAL);
    if (::symlinkat(QFile::encodeName(target).constData(), link.folder, link.name.constData()) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<void, int> replaceSymbolicLink(const QString& target, const QString& linkPath)
{
    if (!reachesTheSystemWhole(linkPath))
        return std::unexpected(EINVAL);
    return replaceSymbolicLink(target, entryAtPath(QFileInfo(linkPath).absoluteFilePath()));
}

std::expected<void, int> replaceSymbolicLink(const QString& target, const EntryAt& link)
{
    if (!reachesTheSystemWhole(target))
        return std::unexpected(EINVAL);
    const QByteArray storedTarget = QFile::encodeName(target);
    // A name taken by something else is never touched: another is tried.
    constexpr int attempts = 100;
    // Only EEXIST leads to another try; once all 100 names are taken, the answer is EEXIST itself.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const EntryAt fresh = link.beside(QFile::encodeName(freshName()));
        if (::symlinkat(storedTarget.constData(), fresh.folder, fresh.name.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(errno);
        }
        // A test that stops here leaves the link under its fresh name, which is the case that
        // removeUnfinishedLinkReplacements clears.
        stopPoint("link-made");
        // The rename replaces a file or link at the entry in one step; on failure the fresh link
        // is removed, so nothing is left beside it.
        if (::renameat(fresh.folder, fresh.name.constData(), link.folder, link.name.constData()) != 0) {
            const int error = errno;
            ::unlinkat(fresh.folder, fresh.name.constData(), 0);
            return std::unexpected(error);
        }
        return {};
    }
    return std::unexpected(EEXIST);
}

void removeUnfinishedLinkReplacements(const EntryAt& link, const QString& target)
{
    // The folder is opened through "." beside the link, so names are read and removed relative to
    // one descriptor.
    const FileDescriptor folder(::openat(link.folder, link.beside(".").name.constData(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::expected<QList<QByteArray>, int> names = folder.isOpen() ? entryNames(folder.get())
                                                                        : std::unexpected(errno);
    if (!names)
        return;
    const QRegularExpression freshNames(QLatin1Char('^') + QRegularExpression::escape(freshNamePrefix)
                                        + types::freshLettersPattern() + QLatin1Char('$'));
    for (const QByteArray& name : *names) {
        const EntryAt fresh{folder.get(), name};
        // A name of the fresh shape goes only when it is a link storing this target; a user's file
        // of that shape, or a link to another target, stays.
        if (freshNames.match(QFile::decodeName(name)).hasMatch() && readSymbolicLink(fresh) == target)
            ::unlinkat(folder.get(), name.constData(), 0);
    }
}

std::expected<QString, int> readSymbolicLink(const QString& linkPath)
{
    return readSymbolicLink(entryAtPath(linkPath));
}

std::expected<QString, int> readSymbolicLink(const EntryAt& link)
{
    struct stat status {};
    if (::fstatat(link.folder, link.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(errno);
    if (!S_ISLNK(status.st_mode))
        return std::unexpected(EINVAL);
    // The size lstat reports may be 0 for some file systems; grow until the
    // whole target fits.
    QByteArray target(qMax<qint64>(status.st_size, 64) + 1, Qt::Uninitialized);
    // A result that fills the buffer may be cut short, so only a shorter one is whole: a 64-byte
    // target in a 65-byte buffer gives 64 and is kept, while 65 doubles the buffer to 130.
    for (;;) {
        const ssize_t length = ::readlinkat(link.folder, link.name.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::unexpected(errno);
        if (length < target.size()) {
            target.truncate(int(length));
            return QFile::decodeName(target);
        }
        target.resize(target.size() * 2);
    }
}

std::expected<QString, int> removeSymbolicLink(const EntryAt& link)
{
    // Reading the stored target is what tells a link from anything else.
    const std::expected<QString, int> target = readSymbolicLink(link);
    if (!target)
        return target;
    if (::unlinkat(link.folder, link.name.constData(), 0) != 0)
        return std::unexpected(errno);
    return target;
}

std::expected<void, int> moveSymbolicLink(const QString& from, const QString& to)
{
    if (!reachesTheSystemWhole(from) || !reachesTheSystemWhole(to))
        return std::unexpected(EINVAL);
    return moveSymbolicLink(entryAtPath(from), entryAtPath(to));
}

std::expected<void, int> moveSymbolicLink(const EntryAt& from, const EntryAt& to)
{
    const auto target = readSymbolicLink(from);
    if (!target)
        return std::unexpected(target.error());
    // A same-volume rename that refuses a taken to; only EXDEV falls through to making the link
    // anew.
    const std::expected<void, int> renamed = renameToFreeName(from, to);
    if (renamed || renamed.error() != EXDEV)
        return renamed;
    // The new link takes to only if it is free, since symlinkat never replaces.
    if (const auto created = createSymbolicLink(*target, to); !created)
        return created;
    // If from cannot be removed, the new link at to goes, so the link stands only at from.
    if (::unlinkat(from.folder, from.name.constData(), 0) != 0) {
        const int error = errno;
        ::unlinkat(to.folder, to.name.constData(), 0);
        return std::unexpected(error);
    }
    return {};
}

} // namespace zentor::platform

#include "platform/tree_removal.h"

#include "platform/folder_entries.h"
#include "platform/file_identity.h"
#include "platform/folder_walk.h"
#include "platform/system_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// Someone swapping a folder and a link in a loop could keep an entry changing
// under every attempt; the walk then gives up on that entry.
constexpr int attemptsPerEntry = 1000;

class TreeRemoval {
public:
    // Removes the entry name of the folder parent, whatever it is now.
    void removeEntry(int parent, const QByteArray& name, const QString& path);
    // Removes every entry of the open folder.
    void removeContents(int folder, const QString& path);
    // Removes the entry name of the folder parent when it is an empty folder or a link.
    void removeEmptyFolder(int parent, const QByteArray& name, const QString& path);
    // The same for an empty folder only.
    void removeOnlyEmptyFolder(int parent, const QByteArray& name, const QString& path);
    std::expected<void, RemovalFailure> result() const;
    void fail(const QString& path, int code);

private:
    std::optional<RemovalFailure> failure;
};

// A folder on the way down a removal, with what is left of its entries.
struct Level {
    // Open while it is held; a folder deep below may be let go of and found
    // again from the one above by its name and identity.
    FileDescriptor folder;
    FileIdentity identity;
    // In the folder above; empty for the top.
    QByteArray name;
    QString path;
    QList<QByteArray> names;
    qsizetype next = 0;
    // How often the entry last taken was tried: someone swapping it may keep
    // it changing under every attempt.
    int attempts = 0;
    bool retrying = false;

    QByteArray takeNext()
    {
        if (!retrying)
            attempts = 0;
        retrying = false;
        return names.at(next++);
    }
};

// The folders from the top of a removal down to where it is, each found from
// the one above without following a link. However deep the tree, it holds
// only so many of them open, as a deep tree would take more descriptors than
// the process may have (a payload nests a folder per name of its path): the
// others are found again from the nearest one held by their names, each
// checked to be the very folder that was entered. One that is no longer
// there, or another in its place, is no part of the tree any more: what is
// left of it stays where it went, and the name that held it is tried again.
class FolderStack {
public:
    explicit FolderStack(TreeRemoval& removal) : removal(removal) {}

    bool isEmpty() const { return levels.empty(); }
    Level& deepest() { return levels.back(); }

    // Goes down into the open folder; false, with the failure told, when its
    // entries cannot be read (it is left as it is).
    bool enter(FileDescriptor folder, const QByteArray& name, const QString& path)
    {
        const std::optional<FileIdentity> identity = fileIdentityAt(folder.get(), {});
        const std::expected<QList<QByteArray>, int> names = entryNames(folder.get());
        if (!identity || !names) {
            removal.fail(path, !names ? names.error() : errno);
            return false;
        }
        levels.push_back({.folder = std::move(folder), .identity = *identity, .name = name, .path = path,
                          .names = *names});
        letGoOfTheShallowest();
        return true;
    }

    // Goes back up: the folder that was deepest.
    Level leave()
    {
        Level left = std::move(levels.back());
        levels.pop_back();
        return left;
    }

    // The deepest folder, open; none when it is no longer part of the tree,
    // which is then left, and its name in the folder above tried again.
    std::optional<int> deepestFolder()
    {
        const std::size_t deepest = levels.size() - 1;
        if (levels[deepest].folder.isOpen())
            return levels[deepest].folder.get();
        std::size_t held = deepest;
        while (!levels[held].folder.isOpen())
            --held;
        int above = levels[held].folder.get();
        FileDescriptor passed;
        for (std::size_t level = held + 1; level <= deepest; ++level) {
            FileDescriptor folder = openSubfolder(above, levels[level].name);
            if (!folder.isOpen() || fileIdentityAt(folder.get(), {}) != levels[level].identity) {
                const QString path = levels[level].path;
                levels.resize(level);
                retry(path);
                return std::nullopt;
            }
            above = folder.get();
            if (deepest - level < heldBelowTheTop)
                levels[level].folder = std::move(folder);
            else
                passed = std::move(folder);
        }
        return levels[deepest].folder.get();
    }

    // The entry last taken from the deepest folder is taken again.
    void retry(const QString& path)
    {
        Level& level = levels.back();
        if (++level.attempts >= attemptsPerEntry) {
            removal.fail(path, EAGAIN);
            return;
        }
        --level.next;
        level.retrying = true;
    }

private:
    // The top is held throughout; below it, the deepest folders.
    static constexpr std::size_t heldBelowTheTop = 8;

    void letGoOfTheShallowest()
    {
        std::size_t held = 0;
        for (std::size_t level = levels.size() - 1; level > 0; --level) {
            if (levels[level].folder.isOpen() && ++held > heldBelowTheTop)
                levels[level].folder = FileDescriptor();
        }
    }

    TreeRemoval& removal;
    std::vector<Level> levels;
};

void TreeRemoval::fail(const QString& path, int code)
{
    if (!failure)
        failure = RemovalFailure{path, code};
}

std::expected<void, RemovalFailure> TreeRemoval::result() const
{
    if (failure)
        return std::unexpected(*failure);
    return {};
}

void TreeRemoval::removeEntry(int parent, const QByteArray& name, const QString& path)
{
    for (int attempt = 0; attempt < attemptsPerEntry; ++attempt) {
        // Files and links go at once; only a folder refuses with EISDIR.
        if (::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT)
            return;
        if (errno != EISDIR) {
            fail(path, errno);
            return;
        }
        const FileDescriptor folder = openSubfolder(parent, name);
        if (!folder.isOpen()) {
            if (errno == ENOENT)
                return;
            // No longer a folder: something took its place since.
            if (errno == ELOOP || errno == ENOTDIR)
                continue;
            fail(path, errno);
            return;
        }
        removeContents(folder.get(), path);
        if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return;
        // A link or file was put in the emptied folder's place.
        if (errno == ENOTDIR)
            continue;
        fail(path, errno);
        return;
    }
    fail(path, EAGAIN);
}

void TreeRemoval::removeEmptyFolder(int parent, const QByteArray& name, const QString& path)
{
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return;
    const int error = errno;
    struct stat status {};
    const bool isLink = error == ENOTDIR && ::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISLNK(status.st_mode);
    if (!isLink)
        return fail(path, error);
    if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT)
        fail(path, errno);
}

void TreeRemoval::removeOnlyEmptyFolder(int parent, const QByteArray& name, const QString& path)
{
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        fail(path, errno);
}

void TreeRemoval::removeContents(int folder, const QString& path)
{
    FileDescriptor top(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!top.isOpen()) {
        fail(path, errno);
        return;
    }
    FolderStack stack(*this);
    if (!stack.enter(std::move(top), {}, path))
        return;
    while (!stack.isEmpty()) {
        const std::optional<int> open = stack.deepestFolder();
        if (!open)
            continue;
        Level& level = stack.deepest();
        if (level.next < level.names.size()) {
            const QByteArray name = level.takeNext();
            const QString entryPath = level.path + QLatin1Char('/') + QFile::decodeName(name);
            // Files and links go at once; only a folder refuses with EISDIR.
            if (::unlinkat(*open, name.constData(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR) {
                fail(entryPath, errno);
                continue;
            }
            FileDescriptor subfolder = openSubfolder(*open, name);
            if (subfolder.isOpen())
                stack.enter(std::move(subfolder), name, entryPath);
            // No longer a folder: something took its place since.
            else if (errno == ELOOP || errno == ENOTDIR)
                stack.retry(entryPath);
            else if (errno != ENOENT)
                fail(entryPath, errno);
            continue;
        }
        // Every entry went that could: the folder goes from its parent.
        const Level emptied = stack.leave();
        if (stack.isEmpty())
            return;
        const std::optional<int> parent = stack.deepestFolder();
        if (!parent)
            continue;
        if (::unlinkat(*parent, emptied.name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            continue;
        // A link or file was put in the emptied folder's place.
        if (errno == ENOTDIR)
            stack.retry(emptied.path);
        else
            fail(emptied.path, errno);
    }
}

} // namespace

QString RemovalFailure::message() const
{
    return QStringLiteral("Can't remove %1: %2").arg(path, systemErrorText(code));
}

std::expected<void, RemovalFailure> removeTree(const QString& path, RemovalScope scope)
{
    const QFileInfo entry(QDir::cleanPath(path));
    return removeTreeBelow(entry.path(), entry.fileName(), scope);
}

std::expected<void, RemovalFailure> removeTreeBelow(const QString& root, const QString& subPath, RemovalScope scope)
{
    const auto steps = stepsBelow(root, subPath);
    if (!steps)
        return std::unexpected(RemovalFailure{steps.error().path, steps.error().code});
    return removeTreeBelow(root, *steps, scope);
}

std::expected<void, RemovalFailure> removeTreeBelow(const QString& root, const PathSteps& steps, RemovalScope scope)
{
    TreeRemoval removal;
    const bool contentsOnly = scope == RemovalScope::ContentsOnly;
    QString path = QDir::cleanPath(root);
    for (const QByteArray& step : steps)
        path = QDir::cleanPath(path + QLatin1Char('/') + withControlsEscaped(QFile::decodeName(step)));
    if (steps.isEmpty() && !contentsOnly) {
        removal.fail(path, EINVAL);
        return removal.result();
    }
    const auto folder = openFolderBelow(root, contentsOnly ? steps : steps.mid(0, steps.size() - 1));
    if (!folder) {
        // Nothing there is nothing to remove.
        if (folder.error().code != ENOENT)
            removal.fail(folder.error().path, folder.error().code);
        return removal.result();
    }
    if (contentsOnly)
        removal.removeContents(folder->get(), path);
    else if (scope == RemovalScope::EmptyFolder)
        removal.removeEmptyFolder(folder->get(), steps.last(), path);
    else if (scope == RemovalScope::EmptyFolderOnly)
        removal.removeOnlyEmptyFolder(folder->get(), steps.last(), path);
    else
        removal.removeEntry(folder->get(), steps.last(), path);
    return removal.result();
}

} // namespace zentor::platform

#include "platform/tree_removal.h"

#include "platform/folder_entries.h"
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
    const auto names = entryNames(folder);
    if (!names) {
        fail(path, names.error());
        return;
    }
    for (const QByteArray& name : *names)
        removeEntry(folder, name, path + QLatin1Char('/') + QFile::decodeName(name));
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

/*
 * Makes an owner-only, locked folder under a fresh temporary name beside a target, for a writer to
 * build the target's replacement in. putInPlace renames the file of the target's name out of the
 * folder over the target, and destruction removes the folder with whatever it still holds. A
 * moved-from object has an empty folderPath, so its destructor removes nothing.
 */
#include "platform/replacement_folder.h"

#include "platform/directory_sync.h"
#include "platform/file_identity.h"
#include "platform/tree_removal.h"
#include "platform/unfinished_replacements.h"

#include <QDir>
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

std::expected<ReplacementFolder, int> ReplacementFolder::createBeside(const QString& targetPath)
{
    // A fresh name that is taken gives way to the next.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString folderPath = freshReplacementPath(targetPath);
        const QByteArray name = QFile::encodeName(folderPath);
        if (::mkdir(name.constData(), S_IRWXU) != 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(errno);
        }
        // O_DIRECTORY and O_NOFOLLOW make this fail if something other than the folder just made
        // stands at the name by now; rmdir then removes only an empty folder.
        FileDescriptor folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen()) {
            const int error = errno;
            ::rmdir(name.constData());
            return std::unexpected(error);
        }
        // A folder that another run took for a leftover before it was locked is theirs.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || !leadsTo(name, folder.get()))
            continue;
        // The umask may have taken rights that the mode gives.
        if (::fchmod(folder.get(), S_IRWXU) != 0) {
            const int error = errno;
            ::rmdir(name.constData());
            return std::unexpected(error);
        }
        return ReplacementFolder(std::move(folder), folderPath, targetPath);
    }
    // Reached only after 100 fresh names in a row were taken or lost to another run.
    return std::unexpected(EEXIST);
}

ReplacementFolder::ReplacementFolder(FileDescriptor folder, QString folderPath, QString targetPath)
    : folder(std::move(folder)), folderPath(std::move(folderPath)), targetPath(std::move(targetPath))
{
}

ReplacementFolder::ReplacementFolder(ReplacementFolder&& other) noexcept
    : folder(std::move(other.folder))
    , folderPath(std::exchange(other.folderPath, QString()))
    , targetPath(std::move(other.targetPath))
{
}

ReplacementFolder::~ReplacementFolder()
{
    // A folder that was moved on has nothing left to remove.
    if (!folderPath.isEmpty())
        (void)removeTree(folderPath);
}

QString ReplacementFolder::filePath() const
{
    return QDir(folderPath).filePath(QFileInfo(targetPath).fileName());
}

std::expected<void, int> ReplacementFolder::putInPlace()
{
    // Fails with ENOENT, leaving the target as it was, if the writer made no file at filePath();
    // either way the destructor still removes the folder.
    if (::rename(QFile::encodeName(filePath()).constData(), QFile::encodeName(targetPath).constData()) != 0)
        return std::unexpected(errno);
    return syncDirectory(QFileInfo(targetPath).absolutePath());
}

} // namespace zentor::platform

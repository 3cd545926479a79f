/*
 * Looks at paths with stat and turns failures into messages that tell the user what to do. lookAt
 * sorts a path into missing, folder or other, or returns the errno value. unreachableThrough
 * climbs from a path refused for lack of rights to the folder that blocks it. unreadableFolder
 * builds the message and, where the target itself cannot be seen, moves on to that blocking
 * folder. folderEntries lists a folder through platform::entryNames, decodes the names, and
 * returns that message when the listing fails.
 */
#include "op/folder_reading.h"

#include "platform/folder_entries.h"
#include "platform/process_status.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace zentor::op {

std::expected<PathKind, int> lookAt(const QString& path)
{
    // stat follows symbolic links, so a link to a folder counts as a folder, and a link whose
    // target is gone counts as missing.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
    // ENOTDIR, where a file stands on the way, also counts as nothing being there rather than as a
    // failure.
    if (errno == ENOENT || errno == ENOTDIR)
        return PathKind::Missing;
    return std::unexpected(errno);
}

std::optional<Unreachable> unreachableThrough(const QString& path)
{
    const std::expected<PathKind, int> look = lookAt(path);
    // Only permission failures are followed up; any other outcome gives nothing.
    if (look || (look.error() != EACCES && look.error() != EPERM))
        return std::nullopt;
    QString folder = QFileInfo(path).absolutePath();
    // The loop climbs while the look fails. A missing result counts as a successful look, so the
    // loop stops there too. For "/a/b/c" with "/a/b" at mode 000, the look at "/a/b" succeeds, so
    // "/a/b" is returned. Reaching the root, whose parent is itself, gives nothing.
    while (!lookAt(folder)) {
        const QString above = QFileInfo(folder).path();
        if (above == folder)
            return std::nullopt;
        folder = above;
    }
    return Unreachable{folder, look.error()};
}

QString unreadableFolder(const QString& folder, int error)
{
    const QFileInfo entry(folder);
    const QString shown = QDir::toNativeSeparators(entry.absoluteFilePath());
    const QString unread = QStringLiteral("\"%1\" cannot be read: %2.").arg(shown, platform::systemErrorText(error));
    // Causes other than lacking rights get only the system's text.
    if (error != EACCES && error != EPERM)
        return unread;
    const quint32 user = platform::effectiveUser();
    // The folder on the way that lets nobody through is the one to mend.
    if (const std::optional<Unreachable> way = entry.exists() ? std::nullopt : unreachableThrough(folder))
        return unreadableFolder(way->folder, way->error);
    // Reached when the target cannot be seen and no blocking folder was found.
    if (!entry.exists())
        return unread
               + QStringLiteral(" A folder on its way does not let user %1 through: run the command as a user who "
                                "may reach it, or have the owner of that folder let user %1 through.")
                     .arg(user);
    if (entry.ownerId() == user)
        return unread
               + QStringLiteral(" It is yours: give yourself your rights to it back (chmod u+rwx \"%1\"), then run "
                                "the command again.")
                     .arg(shown);
    return unread
           + QStringLiteral(" It belongs to user %1: run the command as that user, or have that user let user %2 "
                            "read it.")
                 .arg(QString::number(entry.ownerId()), QString::number(user));
}

std::expected<QStringList, QString> folderEntries(const QString& folder)
{
    // Names are decoded with the local file-name encoding, the same one encodeName uses.
    const std::expected<QList<QByteArray>, int> names = platform::entryNames(folder);
    if (!names)
        return std::unexpected(unreadableFolder(folder, names.error()));
    QStringList entries;
    for (const QByteArray& name : *names)
        entries.append(QFile::decodeName(name));
    return entries;
}

} // namespace zentor::op

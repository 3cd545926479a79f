/*
 * Walks a folder recursively and maps each entry's relative path to a short description. lstat
 * reads the permission bits, so links are described by their target and not followed.
 */
#include "file_tree.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zentor::support {

namespace {

QString permissionBits(const QString& path)
{
    struct stat status {};
    // Returns "?" when lstat fails. Otherwise it returns the low twelve mode bits in octal: mode
    // 0100644 gives "644".
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("?");
    return QString::number(status.st_mode & 07777, 8);
}

QString describe(const QFileInfo& entry)
{
    // Checked first, so a link reports its target and its bits are never read.
    if (entry.isSymLink())
        return QStringLiteral("link -> ") + entry.symLinkTarget();
    const QString mode = permissionBits(entry.filePath());
    if (entry.isDir())
        return QStringLiteral("dir ") + mode;
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable file ") + mode;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(&file);
    // Keeps the first 16 hex characters of the SHA-256, giving a result like "file 644 " followed
    // by 16 hex digits.
    return QStringLiteral("file %1 %2").arg(mode, QString::fromLatin1(digest.result().toHex().left(16)));
}

} // namespace

FileTree fileTree(const QString& folder, const QStringList& ignored)
{
    FileTree tree;
    const QDir root(folder);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QString relative = root.relativeFilePath(entries.filePath());
        // Section 0 is the first path part: "cache/a/b" gives "cache", so everything below an
        // ignored name is left out.
        if (ignored.contains(relative.section(QLatin1Char('/'), 0, 0)))
            continue;
        tree[relative.toStdString()] = describe(entries.fileInfo()).toStdString();
    }
    return tree;
}

} // namespace zentor::support

/*
 * Names the folders where a run keeps files it moves aside. The installation's own folder lies
 * below its temporary folder. Roots on other file systems get a folder at their top, tagged by a
 * digest of the installation's path on disk. For an installation that was moved, it also gives
 * where a recorded folder lies now. movedAsideFolders lists these folders, and MovedAsidePlaces
 * picks one per root and remembers the pick.
 */
#include "step/moved_aside_places.h"

#include "platform/disk_space.h"
#include "platform/path_on_disk.h"
#include "step/directory_roots.h"
#include "types/installation_places.h"
#include "types/package_enums.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <utility>

namespace zentor::step {

QString movedAsideFolderOf(const QString& installDir)
{
    return QDir::cleanPath(QDir(installDir).absoluteFilePath(types::temporaryFolderName() + QLatin1Char('/') +
                                                             types::movedAsideFolderName()));
}

QString movedAsideFolderBelow(const QString& root, const QString& installDir)
{
    // Eight bytes of the digest tell the installations of one machine apart.
    constexpr int tagBytes = 8;
    // SHA-256 of the path's encoded bytes, of which the first eight in hex give a 16-character tag
    // appended after "-".
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(platform::pathOnDisk(installDir)),
                                                       QCryptographicHash::Sha256);
    const QString tag = QString::fromLatin1(digest.left(tagBytes).toHex());
    return QDir::cleanPath(QDir(root).absoluteFilePath(types::foreignMovedAsideFolderName() + QLatin1Char('-') + tag));
}

std::optional<QString> movedAsideFolderNow(const QString& recorded, const QString& installDir)
{
    const QString named = QLatin1Char('/') + types::temporaryFolderName() + QLatin1Char('/') +
                          types::movedAsideFolderName();
    const QString folder = QDir::cleanPath(recorded);
    // Looks for the two names as whole segments: first the last match followed by a slash, else
    // one that ends the path. A match at the very start (end 0), or none, gives no answer.
    qsizetype end = folder.lastIndexOf(named + QLatin1Char('/'));
    if (end < 0 && folder.endsWith(named))
        end = folder.size() - named.size();
    if (end <= 0)
        return std::nullopt;
    // What follows the two names is kept: with names T and M, a recorded "/old/T/M/x" and
    // installDir "/new" give "/new/T/M/x".
    const QString now = movedAsideFolderOf(installDir) + folder.mid(end + named.size());
    if (now == folder)
        return std::nullopt;
    return now;
}

QStringList movedAsideFolders(const QString& installDir, const QLoggingCategory& category)
{
    QStringList found{movedAsideFolderOf(installDir)};
    DirectoryRoots roots(installDir, category, winsim::FolderLookUp::AsFound);
    for (const types::DirectoryKey key : {types::DirectoryKey::InstallDirectory,
                                          types::DirectoryKey::WindowsDevicesMetadata}) {
        if (const std::optional<QDir> root = roots.of(types::directoryKeyToString(key)))
            found.append(movedAsideFolderBelow(root->absolutePath(), installDir));
    }
    return found;
}

MovedAsidePlaces::MovedAsidePlaces(QString installationsFolder, QString installDir)
    : installations(std::move(installationsFolder)), installDir(std::move(installDir))
{
}

QString MovedAsidePlaces::folderFor(const QString& root)
{
    auto folder = folders.constFind(root);
    if (folder == folders.cend()) {
        // A file system that cannot be told counts as the installation's, so those files go to the
        // installation's folder.
        const bool installationsFileSystem = platform::onOneFileSystem(root, installations).value_or(true);
        folder = folders.insert(root, installationsFileSystem ? installations : movedAsideFolderBelow(root, installDir));
    }
    return *folder;
}

} // namespace zentor::step

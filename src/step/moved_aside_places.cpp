#include "step/moved_aside_places.h"

#include "platform/disk_space.h"
#include "step/directory_roots.h"
#include "types/installation_places.h"
#include "types/package_enums.h"

#include <QDir>

#include <utility>

namespace zentor::step {

QString movedAsideFolderOf(const QString& installDir)
{
    return QDir::cleanPath(QDir(installDir).absoluteFilePath(types::temporaryFolderName() + QLatin1Char('/') +
                                                             types::movedAsideFolderName()));
}

QStringList movedAsideFolders(const QString& installDir, const QLoggingCategory& category)
{
    QStringList found{movedAsideFolderOf(installDir)};
    DirectoryRoots roots(installDir, category, winsim::FolderLookUp::AsFound);
    for (const types::DirectoryKey key : {types::DirectoryKey::InstallDirectory,
                                          types::DirectoryKey::WindowsDevicesMetadata}) {
        if (const std::optional<QDir> root = roots.of(types::directoryKeyToString(key)))
            found.append(QDir::cleanPath(root->absoluteFilePath(types::foreignMovedAsideFolderName())));
    }
    return found;
}

MovedAsidePlaces::MovedAsidePlaces(QString installationsFolder) : installations(std::move(installationsFolder)) {}

QString MovedAsidePlaces::folderFor(const QString& root)
{
    auto folder = folders.constFind(root);
    if (folder == folders.cend()) {
        const bool installationsFileSystem = platform::onOneFileSystem(root, installations).value_or(true);
        folder = folders.insert(root, installationsFileSystem
                                          ? installations
                                          : QDir::cleanPath(QDir(root).absoluteFilePath(
                                                types::foreignMovedAsideFolderName())));
    }
    return *folder;
}

} // namespace zentor::step

#include "util/file_list.h"

#include "util/log_categories.h"

namespace zentor::util {

QVector<QString> collectFiles(const QDir& directory)
{
    qCDebug(utilLog) << "Collecting from" << directory.absolutePath();
    QVector<QString> files;
    const QFileInfoList subdirectories =
        directory.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& subdirectory : subdirectories) {
        if (subdirectory.isSymLink())
            files.append(subdirectory.absoluteFilePath());
        else
            files.append(collectFiles(QDir(subdirectory.absoluteFilePath())));
    }
    // A file whose name starts with "." is a file like any other: a
    // package's ".env" is installed as its "a.txt" is.
    const QStringList ownFiles = directory.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString& name : ownFiles)
        files.append(directory.absoluteFilePath(name));
    return files;
}

} // namespace zentor::util

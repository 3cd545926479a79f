#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace zentor::step {

// The installation's own folder of what runs move aside to undo their
// changes (types::movedAsideFolderName), below its temporary folder.
QString movedAsideFolderOf(const QString& installDir);

// Every folder of moved-aside files that runs of the installation may have
// made: its own, and the one at the top of each root of packages' files that
// can be found. Nothing is made.
QStringList movedAsideFolders(const QString& installDir, const QLoggingCategory& category);

// Where a run keeps what it moves aside to undo a change, and what it brings
// over from another file system before the change: on the file system of
// the root the files belong to, so that they move by a rename and outlive a
// reboot that empties a temporary folder elsewhere (a tmpfs). The
// installation's own folder serves every root on its file system; a root on
// another (the device-metadata store, say) has a folder of the program's own
// at its top (types::foreignMovedAsideFolderName).
class MovedAsidePlaces {
public:
    // What lies on the installation's file system goes into its own folder.
    explicit MovedAsidePlaces(QString installationsFolder);

    // For the files below the root; judged once per root. A root whose file
    // system cannot be told is taken for the installation's.
    QString folderFor(const QString& root);

private:
    QString installations;
    QHash<QString, QString> folders;
};

} // namespace zentor::step

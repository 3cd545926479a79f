#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::step {

// The installation's own folder of what runs move aside to undo their
// changes (types::movedAsideFolderName), below its temporary folder.
QString movedAsideFolderOf(const QString& installDir);

// The installation's folder of moved-aside files at the top of a root of
// packages' files on another file system than its own. Several installations
// may share such a root (the device-metadata store of the machine): each has
// a folder there of its own, named by where the installation lies on disk
// (types::foreignMovedAsideFolderName, "-" and a digest of that path), whose
// leftovers only its own runs remove.
QString movedAsideFolderBelow(const QString& root, const QString& installDir);

// Where the installation's own folder of moved-aside files (movedAsideFolderOf)
// holds now what a change recorded as moved into the folder of that name, or
// a folder below it, of an installation that lay at another path: the
// installation was moved since, its folders with it. None for a folder of any
// other name, and for one that is where the installation lies now.
std::optional<QString> movedAsideFolderNow(const QString& recorded, const QString& installDir);

// Every folder of moved-aside files that runs of the installation may have
// made: its own, and its own at the top of each root of packages' files that
// can be found. Nothing is made. The folder that earlier versions shared at a
// root's top (types::foreignMovedAsideFolderName itself) is none of them: it
// may hold another installation's, which only that installation's journal
// names, and puts back.
QStringList movedAsideFolders(const QString& installDir, const QLoggingCategory& category);

// Where a run keeps what it moves aside to undo a change, and what it brings
// over from another file system before the change: on the file system of
// the root the files belong to, so that they move by a rename and outlive a
// reboot that empties a temporary folder elsewhere (a tmpfs). The
// installation's own folder serves every root on its file system; a root on
// another (the device-metadata store, say) has a folder of the program's own
// at its top (movedAsideFolderBelow). What a run moves there is made
// owner-only from the start (platform::NewFolders::OwnerOnly): no other user
// reaches a file there that its own folders kept from them.
class MovedAsidePlaces {
public:
    // What lies on the installation's file system goes into its own folder.
    MovedAsidePlaces(QString installationsFolder, QString installDir);

    // For the files below the root; judged once per root. A root whose file
    // system cannot be told is taken for the installation's.
    QString folderFor(const QString& root);

private:
    QString installations;
    QString installDir;
    QHash<QString, QString> folders;
};

} // namespace zentor::step

#pragma once

#include "platform/walked_place.h"

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::step {

// The folders below which a change makes and removes the links and folders
// that it names by their whole paths: the installation directory and the
// other directory roots (the device-metadata store). Undoing the change
// reaches each of them from the root it lies below, the root's own path
// followed as the installation names it, and below the root without
// following a link (platform::PlaceBelow): a link that stands on the way by
// now (another user's, in a folder that every user may add to) stops it
// instead of leading elsewhere, as it stops the change itself. A path is
// judged by where its folders lie on disk only up to its root; the rest is
// taken as it is named, which is how undoing walks it.
class PlaceRoots {
public:
    // The installation's roots: the others are looked up as found when
    // first needed, and nothing is made (missing ones are logged in the
    // category).
    PlaceRoots(QString installDir, const QLoggingCategory& category);
    // Just these folders.
    explicit PlaceRoots(const QStringList& roots);

    // The place of the path below the outermost root it names: the root as
    // the path names it, and the rest. None for a path that names none below
    // it (the root itself included), or climbs back out with "..".
    std::optional<platform::PlaceBelow> placeOf(const QString& path);
    // The roots as they lie on disk.
    const QStringList& onDisk();
    // Whether the folder is one of the roots, where it lies on disk.
    bool isRoot(const QString& folder);
    // The installation directory; empty for just the folders given.
    const QString& installation() const { return installDir; }

private:
    QString installDir;
    const QLoggingCategory* category = nullptr;
    std::optional<QStringList> roots;
    // Folder as named to where it lies on disk: the places share few folders.
    QHash<QString, QString> folders;
};

} // namespace zentor::step

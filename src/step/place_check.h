#pragma once

#include "platform/walked_place.h"

#include <QHash>
#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace zentor::step {

// Judges where a package's file or link lands on disk, with every link
// already there followed (another package's links included): inside the root
// its directory key names, and on or below none of zentor's own entries of
// the installation directory. Text alone cannot tell: links of different
// packages may chain out of the tree while each passes its own check.
class PlaceCheck {
public:
    PlaceCheck(const QString& installDir, const QLoggingCategory& category);

    // True when path (absolute, below root as text) may be written, moved or
    // watched; otherwise false, with a warning that says where it leads.
    bool allows(const QString& root, const QString& path);
    // Where such a path lies on disk, below the root: its folder as the
    // links on the way lead now, the entry itself as it is; none as allows
    // says none. What is done there walks the place from the root without
    // following a link, so that a link put on the way afterwards stops it
    // instead of leading elsewhere.
    std::optional<platform::PlaceBelow> placeOnDisk(const QString& root, const QString& path);
    // The same for a link to be made at path, and where its target leads
    // from the folder the link lies in on disk: inside the root too. A link
    // whose own folder another package's link leads elsewhere ("p/root",
    // a link to the installation, below which "p/root/x/y -> ../.." reads
    // as "p") would climb from there.
    bool allowsLink(const QString& root, const QString& path, const QString& target);

private:
    QString folderOnDisk(const QString& folder);

    QString installDir;
    const QLoggingCategory& category;
    // Folder as named to folder on disk: a package's files share few folders.
    QHash<QString, QString> folders;
};

} // namespace zentor::step

#pragma once

#include <QDir>
#include <QHash>
#include <QString>

#include <expected>
#include <optional>

namespace zentor::step {

// Finds the symbolic link that stands on the way to a package's file or link
// in the installation. A path of a package is placed by walking from its
// root down one folder at a time without following any link (the root
// itself is the installation's choice): a link on the way, another
// package's, or one that stands there for any other reason, would put the
// file where the path does not say, where the registry could never find it
// again and where another package's own file of that name would be refused
// as a stranger's. Each folder is walked once however many paths lie in it.
class LinksOnTheWay {
public:
    struct Link {
        // As the path below the root names it, and below the root.
        QString absolutePath;
        QString subpath;
    };
    // Why a folder on the way could not be looked at, for the user.
    using Failure = QString;
    using Answer = std::expected<std::optional<Link>, Failure>;

    // The first link among the folders on the way from root to subpath (a
    // relative path that names its place plainly), if any.
    Answer linkAbove(const QDir& root, const QString& subpath);

private:
    // By root and folder below it.
    QHash<QString, Answer> answers;
};

} // namespace zentor::step

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::platform {

// A walk down an absolute path one name at a time, as the system takes it:
// "." stays where the walk is, ".." goes up from where the walk has got to
// (so "link/.." is the folder above where the link leads), and a link that
// the caller follows is replaced by its target.
class PathWalk {
public:
    explicit PathWalk(const QString& absolutePath);

    // The path from "/" to the next name; none at the end of the path.
    std::optional<QString> next();
    // Goes on where the link just reached leads: from "/" for an absolute
    // target, else from the link's folder. False, with nothing changed,
    // once the walk has followed as many links as the system would.
    bool follow(const QString& target);
    // Whether a name is still to come (not counting "."): the last name
    // reached lies on the way rather than at the end.
    bool nameFollows() const;
    // What is left of the path, without ".".
    QStringList rest() const;
    // The path from "/" to where the walk has got to.
    QString reached() const;

private:
    QStringList pending;
    QStringList names; // below "/"
    int followed = 0;
};

} // namespace zentor::platform

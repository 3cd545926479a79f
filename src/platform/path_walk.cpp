/*
 * Walks an absolute path one name at a time, keeping the names reached and those still pending.
 * next applies "." and ".." to the names reached and returns the path to each new name. follow
 * replaces the name just reached by a link's target placed ahead of the pending names, and counts
 * the links followed.
 */
#include "platform/path_walk.h"

namespace zentor::platform {

namespace {

// As many links as a path may pass through before Linux gives up on it.
constexpr int maxLinksFollowed = 40;

QStringList partsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

PathWalk::PathWalk(const QString& absolutePath) : pending(partsOf(absolutePath)) {}

std::optional<QString> PathWalk::next()
{
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // ".." at "/" stays at "/".
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(part);
        return reached();
    }
    return std::nullopt;
}

bool PathWalk::follow(const QString& target)
{
    if (followed == maxLinksFollowed)
        return false;
    ++followed;
    names.removeLast();
    if (target.startsWith(QLatin1Char('/')))
        names.clear();
    // At "/a/l" with ["x"] pending, target "../b" leaves names ["a"] and pending ["..", "b", "x"],
    // which leads to "/b/x".
    pending = partsOf(target) + pending;
    return true;
}

bool PathWalk::nameFollows() const
{
    return !rest().isEmpty();
}

QStringList PathWalk::rest() const
{
    QStringList rest = pending;
    rest.removeAll(QStringLiteral("."));
    return rest;
}

QString PathWalk::reached() const
{
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

} // namespace zentor::platform

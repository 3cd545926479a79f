#include "verify/path_rules.h"

#include "types/package_enums.h"

#include <QStringList>

namespace pkgverify {

namespace {

// As many links as a path may pass through before Linux gives up on it.
constexpr int maxLinksFollowed = 40;

bool isAbsolute(const QString& target)
{
    return target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1Char('\\')) ||
           target.contains(QLatin1Char(':'));
}

// Where packages are installed a backslash separates folders too.
QStringList targetComponents(const QString& target)
{
    return QString(target).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
}

} // namespace

bool isContainedRelativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    const QStringList components = path.split(QLatin1Char('/'));
    for (const QString& component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    }
    return true;
}

bool passesThroughLink(const QString& linkPath, const TreeLinks& links)
{
    for (int separator = linkPath.indexOf(QLatin1Char('/')); separator >= 0;
         separator = linkPath.indexOf(QLatin1Char('/'), separator + 1)) {
        if (links.contains(linkPath.left(separator).toCaseFolded()))
            return true;
    }
    return false;
}

bool targetStaysInTree(const QString& linkPath, const QString& target, const TreeLinks& links)
{
    if (isAbsolute(target))
        return false;
    // The folder reached so far, below the tree's root. It never holds a
    // link: a link met on the way is replaced by its target, so ".." always
    // means the folder above, as it does on disk.
    QStringList folder = linkPath.split(QLatin1Char('/'));
    folder.removeLast();
    QStringList pending = targetComponents(target);
    int followed = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (folder.isEmpty())
                return false;
            folder.removeLast();
            continue;
        }
        folder.append(component);
        // A link as the last component is judged on its own: its target is
        // resolved from its own folder, exactly as it is checked.
        const auto link = links.constFind(folder.join(QLatin1Char('/')).toCaseFolded());
        if (link == links.constEnd() || pending.isEmpty())
            continue;
        if (++followed > maxLinksFollowed || isAbsolute(*link))
            return false;
        folder.removeLast();
        pending = targetComponents(*link) + pending;
    }
    return true;
}

std::optional<DataPath> splitDataPath(const QString& path)
{
    static const QString dataPrefix = QStringLiteral("data/");
    if (!path.startsWith(dataPrefix))
        return std::nullopt;
    const QString rest = path.mid(dataPrefix.size());
    const int separator = rest.indexOf(QLatin1Char('/'));
    if (separator < 0)
        return std::nullopt;
    DataPath parts{rest.left(separator), rest.mid(separator + 1)};
    if (!zentor::types::directoryKeyFromString(parts.directoryKey) || !isContainedRelativePath(parts.insideRoot))
        return std::nullopt;
    return parts;
}

QMap<QString, TreeLinks> linksByTree(const QMap<QString, QString>& symlinks)
{
    QMap<QString, TreeLinks> trees;
    for (auto link = symlinks.cbegin(); link != symlinks.cend(); ++link) {
        if (const std::optional<DataPath> place = splitDataPath(link.key()))
            trees[place->directoryKey].insert(place->insideRoot.toCaseFolded(), link.value());
    }
    return trees;
}

} // namespace pkgverify

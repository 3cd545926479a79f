#include "verify/link_tree.h"

#include "verify/path_rules.h"

#include <QRandomGenerator>
#include <QStringList>

#include <utility>
#include <vector>

namespace pkgverify {

namespace {

// As many links as a path may pass through before Linux gives up on it.
constexpr int maxLinksFollowed = 40;

bool isAbsolute(const QString& target)
{
    return target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1Char('\\')) ||
           target.contains(QLatin1Char(':'));
}

// The components of a target onto the stack of those still to walk, the
// first on top; they are views of the target, which outlives the walk.
// Where packages are installed a backslash separates folders too.
void pushComponents(std::vector<QStringView>& pending, const QString& target)
{
    int end = target.size();
    for (int index = end - 1; index >= -1; --index) {
        if (index < 0 || target[index] == QLatin1Char('/') || target[index] == QLatin1Char('\\')) {
            pending.push_back(QStringView(target).mid(index + 1, end - index - 1));
            end = index;
        }
    }
}

// Paths hash as polynomials modulo the prime 2^61 - 1, in a base drawn once
// per process: no package can be made whose folders keep hashing like one
// of its links and have each walk compare long paths whole.
constexpr quint64 modulus = (quint64(1) << 61) - 1;

quint64 hashBase()
{
    static const quint64 base = 256 + QRandomGenerator::system()->generate64() % (modulus - 256);
    return base;
}

quint64 reduced(quint64 value)
{
    value = (value & modulus) + (value >> 61);
    return value >= modulus ? value - modulus : value;
}

quint64 hashed(quint64 hash, QStringView text)
{
    const quint64 base = hashBase();
    for (const QChar unit : text) {
        const unsigned __int128 product = static_cast<unsigned __int128>(hash) * base + unit.unicode() + 1;
        hash = reduced(quint64(product & modulus) + quint64(product >> 61));
    }
    return hash;
}

} // namespace

// The folder a walk has reached below the tree's root: its path, case-folded
// as the links' paths are, and the path's hash, with the length and hash of
// the path at each folder above it, to go up again.
class LinkTree::FolderWalk {
public:
    void enter(QStringView name)
    {
        above.emplace_back(folded.size(), pathHash);
        const QString component = (above.size() > 1 ? QStringLiteral("/") : QString()) + name.toString().toCaseFolded();
        folded += component;
        pathHash = hashed(pathHash, component);
    }

    // False at the tree's root, which has no folder above.
    bool leave()
    {
        if (above.empty())
            return false;
        folded.truncate(above.back().first);
        pathHash = above.back().second;
        above.pop_back();
        return true;
    }

    const QString& path() const { return folded; }
    quint64 hash() const { return pathHash; }

private:
    QString folded;
    quint64 pathHash = 0;
    std::vector<std::pair<int, quint64>> above;
};

LinkTree::LinkTree(const TreeLinks& treeLinks)
{
    for (auto link = treeLinks.cbegin(); link != treeLinks.cend(); ++link) {
        links.insert(hashed(0, link.key()), Link{link.key(), link.value()});
        followAllowance += link.key().size() + link.value().size();
    }
}

const LinkTree::Link* LinkTree::linkAt(const FolderWalk& walk) const
{
    for (auto link = links.constFind(walk.hash()); link != links.cend() && link.key() == walk.hash(); ++link) {
        if (link->path == walk.path())
            return &*link;
    }
    return nullptr;
}

bool LinkTree::passesThroughLink(const QString& linkPath) const
{
    const QStringList names = linkPath.split(QLatin1Char('/'));
    FolderWalk walk;
    for (int index = 0; index + 1 < names.size(); ++index) {
        walk.enter(names[index]);
        if (linkAt(walk))
            return true;
    }
    return false;
}

bool LinkTree::targetStaysInTree(const QString& linkPath, const QString& target)
{
    if (isAbsolute(target))
        return false;
    // The folder reached so far, below the tree's root. It never holds a
    // link: a link met on the way is replaced by its target, so ".." always
    // means the folder above, as it does on disk.
    FolderWalk walk;
    const QStringList linkFolders = linkPath.split(QLatin1Char('/'));
    for (int index = 0; index + 1 < linkFolders.size(); ++index)
        walk.enter(linkFolders[index]);
    std::vector<QStringView> pending;
    pushComponents(pending, target);
    int followed = 0;
    while (!pending.empty()) {
        const QStringView component = pending.back();
        pending.pop_back();
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (!walk.leave())
                return false;
            continue;
        }
        walk.enter(component);
        // A link as the last component is judged on its own: its target is
        // resolved from its own folder, exactly as it is checked.
        const Link* link = linkAt(walk);
        if (!link || pending.empty())
            continue;
        followAllowance -= link->target.size();
        if (++followed > maxLinksFollowed || followAllowance < 0 || isAbsolute(link->target))
            return false;
        walk.leave();
        pushComponents(pending, link->target);
    }
    return true;
}

bool climbsAfterAName(const QString& target)
{
    std::vector<QStringView> components;
    pushComponents(components, target);
    bool named = false;
    // The stack holds the first component last.
    for (auto component = components.crbegin(); component != components.crend(); ++component) {
        if (component->isEmpty() || *component == QLatin1String("."))
            continue;
        if (*component != QLatin1String(".."))
            named = true;
        else if (named)
            return true;
    }
    return false;
}

PackageLinks::PackageLinks(const QMap<QString, QString>& symlinks)
{
    QMap<QString, TreeLinks> byKey;
    for (auto link = symlinks.cbegin(); link != symlinks.cend(); ++link) {
        if (const std::optional<DataPath> place = splitDataPath(link.key()))
            byKey[place->directoryKey].insert(place->insideRoot.toCaseFolded(), link.value());
    }
    for (auto tree = byKey.cbegin(); tree != byKey.cend(); ++tree)
        trees.emplace(tree.key(), LinkTree(tree.value()));
}

LinkTree& PackageLinks::tree(const QString& directoryKey)
{
    const auto found = trees.find(directoryKey);
    return found == trees.end() ? none : found->second;
}

} // namespace pkgverify

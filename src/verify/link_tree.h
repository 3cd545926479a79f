#pragma once

#include <QMap>
#include <QMultiHash>
#include <QString>

#include <map>

namespace pkgverify {

// The links a package creates in one tree: each link's path below the tree's
// root, case-folded, to its target. Where packages are installed, paths that
// differ only in letter case name one file, so a path passes through a link
// whatever the case it spells the link's name in.
using TreeLinks = QMap<QString, QString>;

// A tree's links, held for walks along paths: a walk takes each component of
// a path once, and finds whether the folder it reached is a link without
// reading the folder's whole path again, so a path of any length costs time
// in proportion to its length.
//
// Following a link walks its target too. Short paths could each follow long
// targets, again and again, so the walks of one tree together may follow
// targets of as many characters as the tree's links hold, plus
// minimumFollowAllowance: far more than links that lead through one another
// ever need. Once that is spent, a walk that would follow a link fails, as
// one whose chain of links is too long does.
class LinkTree {
public:
    static constexpr qint64 minimumFollowAllowance = 1024 * 1024;

    explicit LinkTree(const TreeLinks& links = {});

    // Whether a folder above linkPath is one of the tree's links: creating the
    // link would then write wherever that link points.
    bool passesThroughLink(const QString& linkPath) const;

    // Whether a link's target, resolved against the folder of the link, stays
    // within the tree the link lies in. linkPath is relative to that tree's
    // root. A folder of the target that is one of the tree's links is
    // followed, as the file system will once both links exist. An absolute
    // target (a leading separator or a drive) never stays, nor does a chain of
    // links too long to follow.
    bool targetStaysInTree(const QString& linkPath, const QString& target);

private:
    struct Link {
        QString path;
        QString target;
    };

    class FolderWalk;

    // The link at the folder the walk has reached, if any.
    const Link* linkAt(const FolderWalk& walk) const;

    // By the hash of their paths; hashes of two paths may be equal.
    QMultiHash<quint64, Link> links;
    // Characters of targets that walks may still follow.
    qint64 followAllowance = minimumFollowAllowance;
};

// Whether a link's target goes up (a "..") after it went down into a name
// ("../p/up/..", "a/../b"), separators of either kind counted. Such a target
// leads where it reads only while that name is what it seems: a link that
// another package puts there, which no check of this package can see, sends
// the ".." up from wherever it leads, out of the tree if it likes, in
// whatever order the two packages come. A target that only starts with
// ".." meets links only on its way down, each of which was judged itself.
bool climbsAfterAName(const QString& target);

// The links of meta/symlinks (link path to target), by the directory key of
// the tree they are created in; a link whose path does not split is left out.
class PackageLinks {
public:
    explicit PackageLinks(const QMap<QString, QString>& symlinks);

    // The links of the key's tree; none for a key that has no links.
    LinkTree& tree(const QString& directoryKey);

private:
    std::map<QString, LinkTree> trees;
    LinkTree none;
};

} // namespace pkgverify

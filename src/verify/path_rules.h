#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace pkgverify {

// A relative path that names something inside its tree: not empty, no leading
// "/", no empty, "." or ".." component, and no backslash or colon (which would
// be separators or drive letters where packages are installed).
bool isContainedRelativePath(const QString& path);

// The links a package creates in one tree: each link's path below the tree's
// root, case-folded, to its target. Where packages are installed, paths that
// differ only in letter case name one file, so a path passes through a link
// whatever the case it spells the link's name in.
using TreeLinks = QMap<QString, QString>;

// Whether a folder above linkPath is one of the tree's links: creating the
// link would then write wherever that link points.
bool passesThroughLink(const QString& linkPath, const TreeLinks& links);

// Whether a link's target, resolved against the folder of the link, stays
// within the tree the link lies in. linkPath is relative to that tree's root.
// A folder of the target that is one of the tree's links is followed, as the
// file system will once both links exist. An absolute target (a leading
// separator or a drive) never stays, nor does a chain of links too long to
// follow.
bool targetStaysInTree(const QString& linkPath, const QString& target, const TreeLinks& links = {});

// A payload path "data/<directory key>/<path inside that key's root>", the
// way files and links are installed.
struct DataPath {
    QString directoryKey;
    QString insideRoot;
};

// The parts of such a path: a known directory key and a path inside its root
// that isContainedRelativePath accepts; nothing for any other path.
std::optional<DataPath> splitDataPath(const QString& path);

// The links of meta/symlinks (link path to target) by the directory key of
// the tree they are created in; a link whose path does not split is left out.
QMap<QString, TreeLinks> linksByTree(const QMap<QString, QString>& symlinks);

} // namespace pkgverify

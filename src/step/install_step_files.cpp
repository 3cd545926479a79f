// The install step's work on disk: listing, checking and moving the data
// files of a payload, and creating and removing its links.
#include "step/install_step.h"

#include "platform/disk_space.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "platform/walked_place.h"
#include "step/directory_roots.h"
#include "step/free_space.h"
#include "step/install_logging.h"
#include "step/links_on_the_way.h"
#include "step/place_check.h"
#include "types/package_enums.h"
#include "util/file_list.h"
#include "util/removed_links.h"
#include "verify/link_tree.h"
#include "verify/path_rules.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace zentor::step {

namespace {

// The unpacked package keeps its payload under this folder, one subfolder per directory key. The
// same name plus '/' is the prefix of the payload's data entries in meta/sha2sums.
const QString dataFolder = QStringLiteral("data");
// Below a root's folder of moved-aside files, by package and key: the files
// that a package replaces in the device-metadata store, until the run is
// over, so that undoing the package can put them back; and the package's
// files brought over from another file system.
const QString replacedFolder = QStringLiteral("replaced");
const QString broughtOverFolder = QStringLiteral("incoming");

// A link in the unpacked tree would make the move put a link, or write
// through one, where a plain file belongs. Dangling and hidden ones count.
std::optional<QString> linkBelow(const QString& folder)
{
    // QDir::System is needed for a dangling link to show up at all, and Hidden for dot-named
    // entries. Subdirectories walks the whole tree, not just the top folder.
    QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // Returns the first link met in walk order. A walk that yields nothing, such as one over
        // an empty folder, gives nullopt.
        if (entries.fileInfo().isSymLink())
            return path;
    }
    return std::nullopt;
}

} // namespace

// Lists one DataDirectory per immediate subfolder of "data", named by that subfolder, with its
// files given relative to it. Plain files lying directly in "data" are not listed. Key names are
// not checked here; checkPackageLayout rejects unknown ones. nullopt means only that "data" is
// missing, so an existing but empty "data" gives an empty listing.
std::optional<QVector<InstallStep::DataDirectory>> InstallStep::collectDataListing(const InstallRequest& request) const
{
    const QDir data(request.unpackedDir.absoluteFilePath(dataFolder));
    if (!data.exists()) {
        qCDebug(installLog) << "Data dir does not exist:" << data.absolutePath();
        return std::nullopt;
    }
    QVector<DataDirectory> listing;
    const QStringList keys = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& key : keys) {
        const QDir keyDirectory(data.absoluteFilePath(key));
        DataDirectory directory{key, {}};
        const QVector<QString> files = util::collectFiles(keyDirectory);
        directory.files.reserve(files.size());
        for (const QString& file : files)
            directory.files.append(keyDirectory.relativeFilePath(file));
        qCDebug(installLog) << "In" << request.packageFilePath << "collected" << directory.files.size() << "from"
                            << key;
        listing.append(std::move(directory));
    }
    return listing;
}

// Checks both ways that the unpacked tree holds exactly the payload's data files. The unpacked
// folder must first be a readable directory. Then each sha2sums entry under "data/" must be a
// regular file on disk. Last, each listed file must have an entry in sha2sums. Entries outside
// "data/" are ignored.
bool InstallStep::matchesPayload(const InstallRequest& request, const QVector<DataDirectory>& listing,
                                 const PayloadContents& payload)
{
    const QFileInfo folder(request.unpackedDir.absolutePath());
    if (!folder.isDir() || !folder.isReadable() || !QDir(folder.absoluteFilePath()).isReadable()) {
        qCWarning(installLog) << "The unpacked package is missing or unreadable:" << folder.absoluteFilePath();
        return false;
    }
    // meta/sha2sums names every file of the payload, as verified.
    const QString prefix = dataFolder + QLatin1Char('/');
    for (auto listed = payload.sha2sums.cbegin(); listed != payload.sha2sums.cend(); ++listed) {
        if (!listed.key().startsWith(prefix))
            continue;
        const QFileInfo file(request.unpackedDir.absoluteFilePath(listed.key()));
        // isFile follows links, so a link to a file would pass it; the isSymLink test refuses such
        // an entry.
        if (!file.isFile() || file.isSymLink()) {
            qCWarning(installLog) << "The unpacked package lacks" << listed.key();
            return false;
        }
    }
    for (const DataDirectory& directory : listing) {
        for (const QString& file : directory.files) {
            // A file "a/b.txt" under key "k" becomes "data/k/a/b.txt", the form the sha2sums keys
            // take.
            const QString path = prefix + directory.directoryKey + QLatin1Char('/') + file;
            if (!payload.sha2sums.contains(path)) {
                qCWarning(installLog) << "The unpacked package holds a file its package does not:" << path;
                return false;
            }
        }
    }
    return true;
}

// Resolves a root folder for every key in the listing and for every link's key, and collects each
// link with its absolute place into the layout. It returns nullopt on an unknown key, an
// unresolvable root, any link inside the unpacked data, or a package link that breaks the placing
// rules. Nothing is moved here.
std::optional<InstallStep::PackageLayout> InstallStep::checkPackageLayout(
    const InstallRequest& request, const QVector<DataDirectory>& listing, const QMap<QString, QString>& symlinks) const
{
    PackageLayout layout;
    DirectoryRoots roots(installDir, installLog(), winsim::FolderLookUp::MakeMissing);
    // Each resolved root is kept in layout.roots for the later steps. It is called again for links
    // because a link may name a key for which the listing has no folder.
    const auto resolveRoot = [&](const QString& key) {
        const std::optional<QDir> root = roots.of(key);
        if (root)
            layout.roots.insert(key, *root);
        return root.has_value();
    };
    for (const DataDirectory& directory : listing) {
        // Keys are expected to be filtered before this point, so meeting an unknown one fails the
        // whole layout.
        if (!types::directoryKeyFromString(directory.directoryKey)) {
            qCWarning(installLog) << "Bad dirid was not filtered out beforehand.";
            return std::nullopt;
        }
        if (!resolveRoot(directory.directoryKey))
            return std::nullopt;
    }
    // The unpacked tree must hold no links at all, dangling or hidden ones included, before any of
    // it is moved into place.
    if (const auto link = linkBelow(request.unpackedDir.absoluteFilePath(dataFolder))) {
        qCDebug(installLog) << "Symlink path is invalid:" << *link;
        return std::nullopt;
    }
    // Only "data/<key>/<clean path>", not below another of the package's
    // links, whose target stays inside the key's root, following the
    // package's links as the file system will, and goes up only before it
    // names anything (another package's link could stand there): anything
    // else could place a link, or let one point, outside.
    pkgverify::PackageLinks trees(symlinks);
    for (auto link = symlinks.cbegin(); link != symlinks.cend(); ++link) {
        const std::optional<pkgverify::DataPath> place = pkgverify::splitDataPath(link.key());
        // The tree is fetched even when the path does not split, using an empty key. The !place
        // test comes first in the condition, so place is never dereferenced when empty.
        pkgverify::LinkTree& tree = trees.tree(place ? place->directoryKey : QString());
        if (!place || tree.passesThroughLink(place->insideRoot) ||
            !tree.targetStaysInTree(place->insideRoot, link.value()) || pkgverify::climbsAfterAName(link.value())) {
            qCDebug(installLog) << "Symlink path is invalid:" << link.key();
            return std::nullopt;
        }
        if (!resolveRoot(place->directoryKey))
            return std::nullopt;
        // The root is present here, because resolveRoot has just succeeded for this key.
        const QString absolutePath = layout.roots.value(place->directoryKey).absoluteFilePath(place->insideRoot);
        layout.links.append({{place->directoryKey, place->insideRoot, absolutePath}, link.key(), link.value()});
    }
    return layout;
}

// Returns the first reason why a file or link of the package would be placed through a link
// already on disk under its root, naming that link's installed owner if it has one. Files are
// checked before links, and nullopt means none is affected. One LinksOnTheWay serves every lookup.
std::optional<QString> InstallStep::placedThroughALink(const QVector<DataDirectory>& listing,
                                                       const PackageLayout& layout) const
{
    LinksOnTheWay walks;
    const auto reason = [&](const QString& key, const QString& subpath) -> std::optional<QString> {
        const QDir root = layout.roots.value(key);
        const LinksOnTheWay::Answer link = walks.linkAbove(root, subpath);
        const QString shown = QDir::toNativeSeparators(root.absoluteFilePath(subpath));
        // There are three outcomes: an error means the way could not be walked; an empty answer
        // means no link lies on the way; otherwise the link found is described.
        if (!link)
            return QStringLiteral("the way to \"%1\" cannot be walked: %2").arg(shown, link.error());
        if (!*link)
            return std::nullopt;
        // The owner is looked up by the existing link's own subpath under the same key, not by the
        // package's path.
        const std::optional<QString> owner = installedOwner(key, (*link)->subpath);
        return QStringLiteral("\"%1\" would be placed through the link \"%2\", %3; a package puts its files and "
                              "links only into folders, never through a link")
            .arg(shown, QDir::toNativeSeparators((*link)->absolutePath),
                 owner ? QStringLiteral("installed with %1").arg(*owner)
                       : QStringLiteral("which belongs to no installed package"));
    };
    for (const DataDirectory& directory : listing) {
        for (const QString& file : directory.files) {
            if (std::optional<QString> throughALink = reason(directory.directoryKey, file))
                return throughALink;
        }
    }
    // A link's own place may need no link on the way, yet a folder above it may be one; so link
    // places are checked like files.
    for (const PlannedLink& link : layout.links) {
        if (std::optional<QString> throughALink = reason(link.entry.directoryKey, link.entry.subpath))
            return throughALink;
    }
    return std::nullopt;
}

// Gives the name of the first package that the registry lists as owning subpath under the key and
// whose record loads. Owners whose record fails to load are skipped. An unknown key string gives
// an empty id list, and so nullopt.
std::optional<QString> InstallStep::installedOwner(const QString& directoryKey, const QString& subpath) const
{
    const std::optional<types::DirectoryKey> key = types::directoryKeyFromString(directoryKey);
    for (const int id : key ? registry->findFileOwnerIds(*key, subpath) : std::vector<int>{}) {
        if (const std::optional<types::PackageProperties> owner = registry->loadPackage(id))
            return owner->name;
    }
    return std::nullopt;
}

// Asks PlaceCheck about each file's destination against its root, then about each link's place and
// target. The answer is false at the first refusal. Only refused links are logged here.
bool InstallStep::landsInside(const QVector<DataDirectory>& listing, const PackageLayout& layout) const
{
    PlaceCheck places(installDir, installLog());
    for (const DataDirectory& directory : listing) {
        const QDir root = layout.roots.value(directory.directoryKey);
        for (const QString& file : directory.files) {
            if (!places.allows(root.absolutePath(), root.absoluteFilePath(file)))
                return false;
        }
    }
    for (const PlannedLink& link : layout.links) {
        if (!places.allowsLink(layout.roots.value(link.entry.directoryKey).absolutePath(), link.entry.absolutePath,
                               link.target)) {
            qCDebug(installLog) << "Symlink path is invalid:" << link.linkPath;
            return false;
        }
    }
    return true;
}

// Records, for each key, where replaced device-metadata files are staged and where the files move
// from. When the unpacked folder and the root are on different file systems, each file is first
// moved under the aside folder on the root's side, and the source for that key then points there.
// If the file-system answer is unknown, both are taken as one file system. On a failed file it
// returns the message at once, and that key's source still names the unpacked folder.
std::optional<QString> InstallStep::bringOver(const InstallRequest& request, const QVector<DataDirectory>& listing,
                                              PackageLayout& layout)
{
    RealMoverBackend backend;
    for (const DataDirectory& directory : listing) {
        const QString& key = directory.directoryKey;
        const QString root = layout.roots.value(key).absolutePath();
        const QString aside = movedAside.folderFor(root);
        // With packageName "p" and key "k", this gives replacedAside "<aside>/replaced/p/k" and,
        // when needed, the brought-over folder "<aside>/incoming/p/k".
        const QString package = QLatin1Char('/') + request.packageName + QLatin1Char('/') + key;
        const QString unpacked = request.unpackedDir.absoluteFilePath(dataFolder + QLatin1Char('/') + key);
        layout.replacedAside.insert(key, aside + QLatin1Char('/') + replacedFolder + package);
        layout.sources.insert(key, unpacked);
        if (platform::onOneFileSystem(unpacked, root).value_or(true))
            continue;
        const QString broughtOver = aside + QLatin1Char('/') + broughtOverFolder + package;
        for (const QString& file : directory.files) {
            // Staging on the root's side means the later move into the root, in installDataFiles,
            // starts from the root's file system.
            if (!backend.rename(Place{unpacked, file}, Place{broughtOver, file, platform::NewFolders::OwnerOnly}))
                return QStringLiteral("\"%1\" could not be brought over to \"%2\"")
                    .arg(QDir::toNativeSeparators(QDir(unpacked).absoluteFilePath(file)),
                         QDir::toNativeSeparators(QDir(broughtOver).absoluteFilePath(file)));
            platform::stopPoint("file-brought-over");
        }
        layout.sources.insert(key, broughtOver);
    }
    return std::nullopt;
}

// Moves each listed file from its key's source into its root through one FileMover, which is
// returned in the result so that the moves can be rolled back. A missing source folder ends the
// call at once. A failed move sets ok to false, fills in the failure text, and ends that key's
// files.
InstallStep::DataFilesResult InstallStep::installDataFiles(const QVector<DataDirectory>& listing,
                                                           const PackageLayout& layout)
{
    DataFilesResult result{true, {}, FileMover(FileMover::Real)};
    for (const DataDirectory& directory : listing) {
        const QDir source(layout.sources.value(directory.directoryKey));
        if (!source.exists()) {
            qCDebug(installLog) << "Failed to enter" << source.absolutePath();
            result.ok = false;
            result.failure = QStringLiteral("the unpacked folder \"%1\" cannot be entered")
                                 .arg(QDir::toNativeSeparators(source.absolutePath()));
            return result;
        }
        // Checked before anything was moved.
        const QDir destination = layout.roots.value(directory.directoryKey);
        // Device metadata is shared between packages: a file there is
        // replaced, and kept aside so that undoing the package restores it.
        // Anywhere else a file that exists makes the package fail.
        const bool replace = directory.directoryKey ==
                             types::directoryKeyToString(types::DirectoryKey::WindowsDevicesMetadata);
        // This staging folder is only used when replace is true, for the device-metadata key.
        const QString staging = layout.replacedAside.value(directory.directoryKey);
        for (const QString& file : directory.files) {
            const QString from = source.absoluteFilePath(file);
            const QString to = destination.absoluteFilePath(file);
            // Each file goes where its path says below its root, or nowhere;
            // undone, it goes back among the program's own folders, as what
            // it replaced goes aside: owner-only where they are made.
            const Place origin{source.absolutePath(), file, platform::NewFolders::OwnerOnly};
            const Place place{destination.absolutePath(), file};
            const MoveResult moved =
                replace ? result.mover.moveKeepingReplaced(origin, place,
                                                           Place{staging, file, platform::NewFolders::OwnerOnly})
                        : result.mover.move(origin, place, false);
            if (!moved) {
                qCDebug(installLog) << "Failed to install" << from;
                // Only the first conflict is kept, and only for a plain move: a replacing move
                // expects something to be there already.
                if (!result.conflict && !replace && FileMover::isOccupied(to))
                    result.conflict = Conflict{directory.directoryKey, file, to};
                result.ok = false;
                result.failure = QStringLiteral("\"%1\" could not be moved to \"%2\": %3")
                                     .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                                          platform::systemErrorText(moved.error()));
                break;
            }
            // The size is read at the destination, after the move.
            result.files.push_back({directory.directoryKey, file, QFileInfo(to).size()});
        }
    }
    return result;
}

// Sums the bytes of files whose root lies on another file system than the unpacked data, since
// only those arrive by copy. Each such root is then checked against the total of every copied root
// on the same file system as itself. For example, roots A and B on one file system, getting 10 and
// 30 bytes, each need 40.
std::optional<QString> InstallStep::lackOfRoom(const InstallRequest& request, const QVector<DataDirectory>& listing,
                                              const PackageLayout& layout)
{
    // The bytes each root's file system gets by copy.
    QHash<QString, qint64> copied;
    for (const DataDirectory& directory : listing) {
        const QString source = request.unpackedDir.absoluteFilePath(dataFolder + QLatin1Char('/') +
                                                                    directory.directoryKey);
        const QString root = layout.roots.value(directory.directoryKey).absolutePath();
        // When the answer is unknown, nothing is counted as copied.
        if (platform::onOneFileSystem(source, root).value_or(true))
            continue;
        for (const QString& file : directory.files)
            copied[root] += QFileInfo(source + QLatin1Char('/') + file).size();
    }
    for (auto root = copied.cbegin(); root != copied.cend(); ++root) {
        qint64 needed = 0;
        for (auto other = copied.cbegin(); other != copied.cend(); ++other) {
            // When the answer is unknown, two roots are taken as one file system only if their
            // paths are equal.
            if (platform::onOneFileSystem(root.key(), other.key()).value_or(root.key() == other.key()))
                needed += other.value();
        }
        if (std::optional<QString> noRoom = notEnoughSpace(root.key(), needed))
            return noRoom;
    }
    return std::nullopt;
}

// Collects the folders that must be made for every file and link place. From each place it walks
// up through parent folders while it is still below the root, stopping at the first folder that
// exists or is already collected. The root itself is never included. For example, with root "/r",
// file "a/b/c.txt" and "/r/a" existing, only "/r/a/b" is added.
QStringList InstallStep::foldersToCreate(const QVector<DataDirectory>& listing, const PackageLayout& layout)
{
    // The folders of every place the package puts something, up to its root.
    QSet<QString> missing;
    const auto addMissingAncestors = [&missing](const QDir& root, const QString& path) {
        const QString base = QDir::cleanPath(root.absolutePath()) + QLatin1Char('/');
        // A folder already in the set had its ancestors handled when it was added, so the walk
        // stops there.
        for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(base) && !missing.contains(folder);
             folder = QFileInfo(folder).absolutePath()) {
            if (QFileInfo::exists(folder))
                break;
            missing.insert(folder);
        }
    };
    for (const DataDirectory& directory : listing) {
        const QDir root = layout.roots.value(directory.directoryKey);
        for (const QString& file : directory.files)
            addMissingAncestors(root, root.absoluteFilePath(file));
    }
    for (const PlannedLink& link : layout.links)
        addMissingAncestors(layout.roots.value(link.entry.directoryKey), link.entry.absolutePath);
    return deepestFirst(QStringList(missing.cbegin(), missing.cend()));
}

// Sorts by the number of '/' in each path, the most first, so that "/r/a/b" comes before "/r/a".
// The sort is stable, so paths at equal depth keep their input order.
QStringList InstallStep::deepestFirst(QStringList folders)
{
    // Each is empty by the time its parent's turn comes.
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    return folders;
}

ChangeRecord InstallStep::plannedChange(const QVector<DataDirectory>& listing, const PackageLayout& layout)
{
    ChangeRecord change;
    for (const DataDirectory& directory : listing) {
        const QString& key = directory.directoryKey;
        const QString root = layout.roots.value(key).absolutePath();
        const QStringList paths(directory.files.cbegin(), directory.files.cend());
        // What stands in the device-metadata store goes aside before its
        // replacement comes: undone the other way round.
        if (key == types::directoryKeyToString(types::DirectoryKey::WindowsDevicesMetadata))
            change.moves.append({root, layout.replacedAside.value(key), paths});
        // Each key's files are moved from their source, which is the unpacked or the brought-over
        // folder, into the root.
        change.moves.append({layout.sources.value(key), root, paths});
    }
    for (const PlannedLink& link : layout.links)
        change.linksMade.append({link.entry.absolutePath, link.target});
    // The links the replaced version had are recorded as removed, including those that a new link
    // of the same path takes the place of.
    change.linksRemoved = layout.replacedLinks;
    change.foldersMade = foldersToCreate(listing, layout);
    return change;
}

// The message tells how to clear the spot: uninstall the owning package if one is registered,
// otherwise move the item away.
QString InstallStep::conflictReason(const Conflict& conflict) const
{
    const QString shown = QDir::toNativeSeparators(conflict.absolutePath);
    if (const std::optional<QString> owner = installedOwner(conflict.directoryKey, conflict.subpath))
        return QStringLiteral("\"%1\" is already there, installed with %2 (run \"zentor uninstall %2\" first)")
            .arg(shown, *owner);
    return QStringLiteral("\"%1\" is already there and belongs to no installed package (move it away, then run "
                          "the command again)")
        .arg(shown);
}

namespace {

// The replaced version's link at the path, as it stands there still.
std::optional<LinkRecord> replacedLinkAt(const QVector<LinkRecord>& replaced, const QString& path)
{
    for (const LinkRecord& link : replaced) {
        // A recorded link counts only while it is still on disk with its recorded target. If it
        // was changed or removed, it no longer counts.
        if (link.path == path && platform::readSymbolicLink(path) == link.target)
            return link;
    }
    return std::nullopt;
}

} // namespace

// Returns the first planned link whose place is taken by anything other than a still-standing link
// of the replaced version. nullopt means every place is free or may be replaced.
std::optional<InstallStep::Conflict> InstallStep::occupiedLinkPlace(const PackageLayout& layout)
{
    for (const PlannedLink& link : layout.links) {
        const QString& path = link.entry.absolutePath;
        if (FileMover::isOccupied(path) && !replacedLinkAt(layout.replacedLinks, path))
            return Conflict{link.entry.directoryKey, link.entry.subpath, path};
    }
    return std::nullopt;
}

// Rewrites a path lying at or below a planned link's place as the path through that link's target,
// resolved from the link's folder. The first matching link is used; with no match, the path is
// returned unchanged.
QString InstallStep::throughNewLinks(const QString& path, const PackageLayout& layout)
{
    for (const PlannedLink& link : layout.links) {
        const QString& place = link.entry.absolutePath;
        // The added '/' keeps "/r/lib/cur" from matching "/r/lib/current".
        if (path != place && !path.startsWith(place + QLatin1Char('/')))
            continue;
        const QString target = QFileInfo(place).absoluteDir().absoluteFilePath(link.target);
        // With link "/r/lib/cur" pointing to "v2" and path "/r/lib/cur/x.so", target is
        // "/r/lib/v2", the rest is "/x.so", and the result is "/r/lib/v2/x.so".
        return QDir::cleanPath(target + path.mid(place.size()));
    }
    return path;
}

// Makes each planned link in order: it opens the link's folder, then replaces a still-standing
// link of the replaced version, refuses an occupied place, or creates the link. The first failure
// ends the loop with ok false, and the links already made are in result.links. Only when all
// succeed are the replaced version's remaining links removed.
InstallStep::SymlinksResult InstallStep::createSymlinks(const PackageLayout& layout)
{
    SymlinksResult result{true, {}};
    // The system's own words for the last failure are in the log.
    const auto fail = [&result](const QString& path, const QString& why = {}) {
        result.ok = false;
        result.failure = QStringLiteral("the link \"%1\" could not be made").arg(QDir::toNativeSeparators(path));
        if (!why.isEmpty())
            result.failure += QStringLiteral(" (%1)").arg(why);
    };
    QSet<QString> replaced;
    for (const PlannedLink& link : layout.links) {
        qCDebug(installLog) << "Generating symlink" << link.linkPath << "->" << link.target;
        const QString& path = link.entry.absolutePath;
        // Made where its path says below its root, or not at all: its
        // folder is reached without following a link, made where missing.
        const std::expected<platform::OpenPlace, platform::WalkFailure> place = platform::openPlace(
            {layout.roots.value(link.entry.directoryKey).absolutePath(), link.entry.subpath}, true);
        if (!place) {
            qCCritical(installLog) << "Failed to create directory" << path << ":"
                                   << platform::systemErrorText(place.error().code);
            fail(path, QStringLiteral("its folder cannot be made: \"%1\" (%2)")
                           .arg(QDir::toNativeSeparators(place.error().path),
                                platform::systemErrorText(place.error().code)));
            break;
        }
        // The place holds the replaced version's link, so the link is replaced there instead of
        // being created.
        if (replacedLinkAt(layout.replacedLinks, path)) {
            if (const std::expected<void, int> made = platform::replaceSymbolicLink(link.target, place->entry());
                !made) {
                qCCritical(installLog) << "Failed to create symlink" << path << ":"
                                       << platform::systemErrorText(made.error());
                fail(path, platform::systemErrorText(made.error()));
                break;
            }
            replaced.insert(path);
            result.links.append(link.entry);
            continue;
        }
        if (FileMover::isOccupied(path)) {
            qCCritical(installLog) << "Failed to create symlink. File already exists at" << path;
            fail(path, QStringLiteral("something else is there"));
            break;
        }
        if (const std::expected<void, int> made = platform::createSymbolicLink(link.target, place->entry()); !made) {
            qCCritical(installLog) << "Failed to create symlink" << path << ":"
                                   << platform::systemErrorText(made.error());
            fail(path);
            break;
        }
        result.links.append(link.entry);
    }
    // After a failure, the replaced version's other links are left where they are.
    if (!result.ok)
        return result;
    // The replaced version's links that none of the package's took the place of.
    for (const LinkRecord& link : layout.replacedLinks) {
        // Each one is checked again so that only a link still holding its recorded target is
        // removed. A failed removal is only logged.
        if (!replaced.contains(link.path) && replacedLinkAt(layout.replacedLinks, link.path) &&
            !util::removeSymbolicLink(link.path))
            qCWarning(installLog) << "Failed to remove" << link.path;
    }
    return result;
}

} // namespace zentor::step

#include "step/change_undo.h"

#include "platform/directory_sync.h"
#include "platform/file_identity.h"
#include "platform/path_on_disk.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "platform/tree_removal.h"
#include "step/file_mover.h"
#include "step/moved_aside_places.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>

namespace zentor::step {

namespace {

// The link the record removed at the path, if any: a link it made there
// replaced it.
std::optional<LinkRecord> removedAt(const ChangeRecord& record, const QString& path)
{
    for (const LinkRecord& link : record.linksRemoved) {
        if (link.path == path)
            return link;
    }
    return std::nullopt;
}

QString wayStops(const platform::WalkFailure& way)
{
    return QStringLiteral("the way stops at \"%1\" (%2)").arg(way.path, way.reason());
}

// The rights of the folders that a record may have removed, by path: undoing
// it makes each again as it was before a file or link goes back into it, and
// puts nothing into one that someone else made in its place.
class FormerFolders {
public:
    explicit FormerFolders(const QVector<RemovedFolder>& folders)
    {
        for (const RemovedFolder& folder : folders)
            rights.insert(QDir::cleanPath(folder.path), folder.rights);
    }

    // The place, walked to with the rights of its folders as they were.
    platform::PlaceBelow asItWas(platform::PlaceBelow place) const
    {
        if (rights.isEmpty())
            return place;
        place.former = [this, root = place.root](const QString& subPath) -> std::optional<platform::FolderRights> {
            const auto found = rights.constFind(QDir::cleanPath(root + QLatin1Char('/') + subPath));
            if (found == rights.cend())
                return std::nullopt;
            return *found;
        };
        return place;
    }

    // Makes again the folders missing on the way to the place that the
    // record removed; why not, if they cannot be made, or if one that stands
    // there is someone else's now.
    std::optional<QString> remakeOnTheWay(const platform::PlaceBelow& place) const
    {
        if (rights.isEmpty())
            return std::nullopt;
        const std::expected<platform::OpenPlace, platform::WalkFailure> remade =
            platform::openPlace(asItWas(place), true);
        if (remade)
            return std::nullopt;
        return QStringLiteral("cannot make the folders of \"%1\" again: %2").arg(place.path(), wayStops(remade.error()));
    }

private:
    QHash<QString, platform::FolderRights> rights;
};

// The entry that the path names, its folder reached from the root it lies
// below without following a link; the failure to tell, if it cannot be
// reached so. A folder missing on the way is no failure: nothing is there.
using ReachedEntry = std::expected<std::optional<platform::OpenPlace>, QString>;

ReachedEntry reachEntry(const QString& path, PlaceRoots& roots, bool makeFolders,
                        const FormerFolders& former = FormerFolders({}))
{
    const std::optional<platform::PlaceBelow> place = roots.placeOf(path);
    if (!place)
        return std::unexpected(QStringLiteral("\"%1\" lies below none of the installation's folders").arg(path));
    std::expected<platform::OpenPlace, platform::WalkFailure> open = platform::openPlace(former.asItWas(*place),
                                                                                         makeFolders);
    if (!open && open.error().code == ENOENT && !makeFolders)
        return std::nullopt;
    if (!open)
        return std::unexpected(QStringLiteral("cannot reach \"%1\": %2").arg(path, wayStops(open.error())));
    return std::move(*open);
}

// Only the link as the step made it: anything else there is not ours. One
// that replaced a link is replaced by it again in one step, so that the
// place never stands empty.
void undoMadeLinks(const ChangeRecord& record, PlaceRoots& roots, QStringList& failures)
{
    for (auto link = record.linksMade.crbegin(); link != record.linksMade.crend(); ++link) {
        if (isInAGoneFolder(link->path, roots))
            continue;
        const std::optional<LinkRecord> replaced = removedAt(record, link->path);
        const ReachedEntry reached = reachEntry(link->path, roots, false);
        if (!reached) {
            failures.append(reached.error());
            continue;
        }
        if (!*reached)
            continue;
        const platform::EntryAt entry = (*reached)->entry();
        platform::removeUnfinishedLinkReplacements(entry, link->target);
        if (replaced)
            platform::removeUnfinishedLinkReplacements(entry, replaced->target);
        const std::expected<QString, int> target = platform::readSymbolicLink(entry);
        if (!target || *target != link->target)
            continue;
        if (!replaced) {
            if (const std::expected<QString, int> removed = platform::removeSymbolicLink(entry); !removed)
                failures.append(QStringLiteral("cannot remove the link \"%1\": %2")
                                    .arg(link->path, platform::systemErrorText(removed.error())));
        } else if (const std::expected<void, int> back = platform::replaceSymbolicLink(replaced->target, entry);
                   !back) {
            failures.append(QStringLiteral("cannot make the link \"%1\" again: %2")
                                .arg(link->path, platform::systemErrorText(back.error())));
        }
    }
}

// What stands at a place, reached from its root without following a link.
struct Standing {
    enum class Kind { Nothing, Entry, Unreachable };
    Kind kind = Kind::Nothing;
    // Of the entry, where the system tells it.
    std::optional<platform::FileIdentity> identity{};
    // Where the walk stopped, for Unreachable.
    platform::WalkFailure way{};
};

Standing standingAt(const Place& place)
{
    const std::expected<platform::OpenPlace, platform::WalkFailure> open = platform::openPlace(place, false);
    if (!open) {
        if (open.error().code == ENOENT)
            return {};
        return {.kind = Standing::Kind::Unreachable, .way = open.error()};
    }
    const platform::EntryAt entry = open->entry();
    if (!platform::isOccupied(entry))
        return {};
    return {.kind = Standing::Kind::Entry, .identity = platform::fileIdentityAt(entry.folder, entry.name)};
}

// Whether the entry at place, of that identity, is the file that moved
// there from origin.
bool movedThere(const OriginIdentity& identity, const QString& origin, const QString& place,
                const std::optional<platform::FileIdentity>& standing, QStringList& failures)
{
    if (identity.kind == OriginIdentity::Kind::Absent)
        return false;
    if (identity.kind == OriginIdentity::Kind::File && standing != identity.file) {
        failures.append(QStringLiteral("\"%1\" is not the file that was moved there from \"%2\"").arg(place, origin));
        return false;
    }
    return true;
}

// At most three paths by name, then how many more.
QString someOf(const QStringList& paths)
{
    constexpr qsizetype named = 3;
    QStringList shown;
    for (qsizetype index = 0; index < std::min<qsizetype>(named, paths.size()); ++index)
        shown.append(QLatin1Char('"') + QDir::toNativeSeparators(paths.at(index)) + QLatin1Char('"'));
    QString text = shown.join(QStringLiteral(", "));
    if (paths.size() > named)
        text += QStringLiteral(" and %1 more").arg(paths.size() - named);
    return text;
}

// Undoes the moves of one batch. A file is back where it came from when its
// place there is free and the file that moved stands where it went: the
// move happened. Where it still is at its origin, it never moved, whatever
// stands at the other end. Both ends are looked at from their batch's
// folders without following a link on the way, as the moves walk them.
//
// A batch that moved files out of the installation into a folder of the
// program's own holds its undo data there: the old files, which nothing but
// that folder keeps. What of it cannot go back stays where it lies, never
// taken away, and is named for the user; the change stays open, so that no
// clean-up removes it and a later run puts it back once it can. Where the
// folder it went to is gone, because the installation moved with its own
// folder of moved-aside files, the file is looked for there, by its identity;
// what stands there otherwise is kept too.
class BatchUndoing {
public:
    BatchUndoing(const MoveBatch& batch, const StoodThereFirst& stoodThere, const FormerFolders& former,
                 PlaceRoots& roots, Undoing& undoing)
        : batch(batch),
          stoodThere(stoodThere),
          former(former),
          undoing(undoing),
          originGone(isGoneFolder(batch.from)),
          placeGone(isGoneFolder(batch.to)),
          // Below one of the installation's roots lie packages' files, whose
          // folders are made as any program makes them where the record
          // keeps no rights; anywhere else a batch moves between folders of
          // the program's own (what runs move aside, unpacked packages),
          // which no other user may reach.
          originFolders(roots.isRoot(batch.from) ? platform::NewFolders::AsTheUmaskAllows
                                                 : platform::NewFolders::OwnerOnly),
          holdsUndoData(!roots.isRoot(batch.to)),
          movedAsideNow(placeGone && !roots.installation().isEmpty()
                            ? movedAsideFolderNow(batch.to, roots.installation())
                            : std::nullopt)
    {
    }

    void undo()
    {
        for (qsizetype index = batch.paths.size() - 1; index >= 0; --index)
            undoMove(batch.paths.at(index), batch.origins.value(index));
        const QString from = QDir::toNativeSeparators(batch.from);
        const QString to = QDir::toNativeSeparators(batch.to);
        if (!kept.isEmpty())
            undoing.failures.append(QStringLiteral("what was moved from \"%1\" into \"%2\" cannot go back, since "
                                                   "\"%1\" is gone: it is kept in \"%3\", to be taken from there by "
                                                   "hand, or put back by a later run once \"%1\" is there again: %4")
                                        .arg(from, to, QDir::toNativeSeparators(keptIn), someOf(kept)));
        if (!mayBeThere.isEmpty())
            undoing.failures.append(QStringLiteral("what was moved from \"%1\" into \"%2\", which is gone, may be "
                                                   "what lies in \"%3\", where it is kept, to be taken from there "
                                                   "by hand: %4")
                                        .arg(from, to, QDir::toNativeSeparators(*movedAsideNow), someOf(mayBeThere)));
        if (!lost.isEmpty())
            undoing.beyondReach.append(QStringLiteral("what was moved from \"%1\" into \"%2\" cannot be put back, "
                                                      "since \"%2\" is gone, and what it held with it: %3")
                                           .arg(from, to, someOf(lost)));
        if (!untold.isEmpty())
            undoing.beyondReach.append(QStringLiteral("what was moved into \"%1\" from \"%2\", which is gone, "
                                                      "cannot be told from other files and stays: %3")
                                           .arg(to, from, someOf(untold)));
    }

private:
    void undoMove(const QString& path, const OriginIdentity& identity)
    {
        const QString origin = batch.from + QLatin1Char('/') + path;
        const Standing atOrigin = standingAt(Place{batch.from, path});
        if (atOrigin.kind == Standing::Kind::Entry)
            return;
        QString folder = batch.to;
        Standing atPlace = standingAt(Place{folder, path});
        if (atPlace.kind == Standing::Kind::Unreachable) {
            undoing.failures.append(QStringLiteral("cannot tell whether \"%1\" is to move back to \"%2\": %3")
                                        .arg(folder + QLatin1Char('/') + path, origin, wayStops(atPlace.way)));
            return;
        }
        if (atPlace.kind == Standing::Kind::Nothing) {
            if (!placeGone || identity.kind == OriginIdentity::Kind::Absent)
                return;
            // It moved into a folder that is gone since, unless the
            // installation took that folder along. What stands there in
            // its place, not known as the file that moved (the installation
            // was copied rather than moved), may be it all the same: it stays.
            if (!movedAsideNow || !isTheFileAt(*movedAsideNow, path, identity)) {
                if (movedAsideNow && standingAt(Place{*movedAsideNow, path}).kind != Standing::Kind::Nothing)
                    mayBeThere.append(*movedAsideNow + QLatin1Char('/') + path);
                else
                    lost.append(origin);
                return;
            }
            folder = *movedAsideNow;
            atPlace = {.kind = Standing::Kind::Entry, .identity = identity.file};
        }
        const QString place = folder + QLatin1Char('/') + path;
        if (!movedThere(identity, origin, place, atPlace.identity, undoing.failures))
            return;
        if (originGone) {
            takeAway(folder, path, identity);
            return;
        }
        if (atOrigin.kind == Standing::Kind::Unreachable) {
            undoing.failures.append(QStringLiteral("cannot move \"%1\" back to \"%2\": %3")
                                        .arg(place, origin, wayStops(atOrigin.way)));
            return;
        }
        const Place home = former.asItWas(Place{batch.from, path, originFolders});
        if (const std::optional<QString> notRemade = former.remakeOnTheWay(home)) {
            undoing.failures.append(*notRemade);
            return;
        }
        if (const MoveResult back = backend.rename(Place{folder, path}, home); !back)
            undoing.failures.append(QStringLiteral("cannot move \"%1\" back to \"%2\": %3")
                                        .arg(place, origin, platform::systemErrorText(back.error())));
        else
            platform::stopPoint("file-moved-back");
    }

    // Whether the file that moved stands at its path below the folder.
    static bool isTheFileAt(const QString& folder, const QString& path, const OriginIdentity& identity)
    {
        if (identity.kind != OriginIdentity::Kind::File)
            return false;
        const Standing there = standingAt(Place{folder, path});
        return there.kind == Standing::Kind::Entry && there.identity == identity.file;
    }

    // The file in the folder moved there from a folder that is gone, where
    // it cannot go back. Undo data stays. A file moved into the
    // installation goes, known by its identity, unless it stood there first.
    void takeAway(const QString& folder, const QString& path, const OriginIdentity& identity)
    {
        const QString place = folder + QLatin1Char('/') + path;
        if (holdsUndoData) {
            kept.append(place);
            keptIn = folder;
            return;
        }
        if (!stoodThere) {
            undoing.failures.append(QStringLiteral("cannot move \"%1\" back to \"%2\", which is gone")
                                        .arg(place, batch.from));
            return;
        }
        if (identity.kind != OriginIdentity::Kind::File) {
            untold.append(place);
            return;
        }
        if (stoodThere(place, identity.file))
            return;
        if (const std::expected<void, platform::RemovalFailure> removed = platform::removeTreeBelow(folder, path);
            !removed)
            undoing.failures.append(
                QStringLiteral("cannot remove \"%1\": %2").arg(place, platform::systemErrorText(removed.error().code)));
    }

    const MoveBatch& batch;
    const StoodThereFirst& stoodThere;
    const FormerFolders& former;
    Undoing& undoing;
    const bool originGone;
    const bool placeGone;
    const platform::NewFolders originFolders;
    // The batch moved files out of the installation into a folder of the
    // program's own: what it moved is undo data.
    const bool holdsUndoData;
    // Where the installation's own folder of moved-aside files holds now
    // what went into the batch's folder, where that is gone.
    const std::optional<QString> movedAsideNow;
    RealMoverBackend backend;
    QStringList lost;
    QStringList untold;
    // Undo data that stays, where it lies, and the folder that holds it.
    QStringList kept;
    QString keptIn;
    // What stands where the installation took the batch's folder along, not
    // known as the files that moved, which stays too.
    QStringList mayBeThere;
};

void remakeRemovedLinks(const QVector<LinkRecord>& links, const FormerFolders& former, PlaceRoots& roots,
                        Undoing& undoing)
{
    QStringList& failures = undoing.failures;
    for (const LinkRecord& link : links) {
        if (isInAGoneFolder(link.path, roots)) {
            undoing.beyondReach.append(QStringLiteral("the link \"%1\" cannot be made again, since \"%2\" is gone")
                                           .arg(QDir::toNativeSeparators(link.path),
                                                QDir::toNativeSeparators(QFileInfo(link.path).path())));
            continue;
        }
        if (const std::optional<platform::PlaceBelow> place = roots.placeOf(link.path)) {
            if (const std::optional<QString> notRemade = former.remakeOnTheWay(*place)) {
                failures.append(QStringLiteral("cannot make the link \"%1\" again: %2").arg(link.path, *notRemade));
                continue;
            }
        }
        const ReachedEntry reached = reachEntry(link.path, roots, true, former);
        if (!reached) {
            failures.append(QStringLiteral("cannot make the link \"%1\" again: %2").arg(link.path, reached.error()));
            continue;
        }
        const platform::EntryAt entry = (*reached)->entry();
        if (platform::isOccupied(entry))
            continue;
        if (const std::expected<void, int> made = platform::createSymbolicLink(link.target, entry); !made)
            failures.append(QStringLiteral("cannot make the link \"%1\" again: %2")
                                .arg(link.path, platform::systemErrorText(made.error())));
    }
}

OriginIdentity originIdentity(const MoveBatch& batch, const QString& path)
{
    const Standing atOrigin = standingAt(Place{batch.from, path});
    if (atOrigin.kind == Standing::Kind::Nothing)
        return {.kind = OriginIdentity::Kind::Absent};
    // A move to another device copies the file, which then has another identity.
    if (!atOrigin.identity || platform::deviceFor(batch.to + QLatin1Char('/') + path) != atOrigin.identity->device)
        return {};
    return {.kind = OriginIdentity::Kind::File, .file = *atOrigin.identity};
}

} // namespace

ChangeRecord withOriginIdentities(ChangeRecord record)
{
    for (MoveBatch& batch : record.moves) {
        batch.origins.clear();
        for (const QString& path : std::as_const(batch.paths))
            batch.origins.append(originIdentity(batch, path));
    }
    return record;
}

bool isInAGoneFolder(const QString& path, PlaceRoots& roots)
{
    return !roots.placeOf(path) && isGoneFolder(QFileInfo(QDir::cleanPath(path)).path());
}

bool isGoneFolder(const QString& folder)
{
    // A file in the way of the folder is no folder that is gone: it stands
    // in the way of what would go back there.
    return !FileMover::isOccupied(folder) && !platform::firstNonFolderOn(platform::pathOnDisk(folder));
}

Undoing undoChangeAsFarAsItGoes(const ChangeRecord& record, PlaceRoots& roots, const StoodThereFirst& stoodThere)
{
    Undoing undoing;
    const FormerFolders former(record.foldersRemoved);
    undoMadeLinks(record, roots, undoing.failures);
    for (auto batch = record.moves.crbegin(); batch != record.moves.crend(); ++batch)
        BatchUndoing(*batch, stoodThere, former, roots, undoing).undo();
    remakeRemovedLinks(record.linksRemoved, former, roots, undoing);
    removeMadeFolders(record.foldersMade, roots);
    return undoing;
}

QStringList undoChange(const ChangeRecord& record, PlaceRoots& roots)
{
    const Undoing undoing = undoChangeAsFarAsItGoes(record, roots, {});
    return undoing.failures + undoing.beyondReach;
}

QStringList undoLinks(const ChangeRecord& record, PlaceRoots& roots)
{
    Undoing undoing;
    undoMadeLinks(record, roots, undoing.failures);
    remakeRemovedLinks(record.linksRemoved, FormerFolders(record.foldersRemoved), roots, undoing);
    return undoing.failures + undoing.beyondReach;
}

void removeMadeFolders(const QStringList& folders, PlaceRoots& roots)
{
    for (const QString& folder : folders) {
        if (const std::optional<platform::PlaceBelow> place = roots.placeOf(folder))
            platform::removeEmptyFolder(*place);
    }
}

QStringList syncTouchedFolders(const ChangeRecord& record)
{
    QStringList failures;
    for (const QString& folder : record.foldersReceiving()) {
        // A folder that is gone has nothing left to sync; its parent has.
        if (!QFileInfo(folder).isDir())
            continue;
        if (const std::expected<void, int> synced = platform::syncDirectory(folder); !synced)
            failures.append(QStringLiteral("cannot sync \"%1\": %2")
                                .arg(folder, platform::systemErrorText(synced.error())));
    }
    return failures;
}

} // namespace zentor::step

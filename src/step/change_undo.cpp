#include "step/change_undo.h"

#include "platform/directory_sync.h"
#include "platform/file_identity.h"
#include "platform/path_on_disk.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "platform/tree_removal.h"
#include "step/file_mover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

// Only the link as the step made it: anything else there is not ours. One
// that replaced a link is replaced by it again in one step, so that the
// place never stands empty.
void undoMadeLinks(const ChangeRecord& record, QStringList& failures)
{
    for (auto link = record.linksMade.crbegin(); link != record.linksMade.crend(); ++link) {
        const std::optional<LinkRecord> replaced = removedAt(record, link->path);
        platform::removeUnfinishedLinkReplacements(link->path, link->target);
        if (replaced)
            platform::removeUnfinishedLinkReplacements(link->path, replaced->target);
        const std::expected<QString, int> target = platform::readSymbolicLink(link->path);
        if (!target || *target != link->target)
            continue;
        if (!replaced) {
            if (!QFile::remove(link->path))
                failures.append(QStringLiteral("cannot remove the link \"%1\"").arg(link->path));
        } else if (const std::expected<void, int> back = platform::replaceSymbolicLink(replaced->target, link->path);
                   !back) {
            failures.append(QStringLiteral("cannot make the link \"%1\" again: %2")
                                .arg(link->path, platform::systemErrorText(back.error())));
        }
    }
}

// Whether what stands at place is the file that moved there from origin.
bool movedThere(const OriginIdentity& identity, const QString& origin, const QString& place, QStringList& failures)
{
    if (identity.kind == OriginIdentity::Kind::Absent)
        return false;
    if (identity.kind == OriginIdentity::Kind::File && platform::fileIdentity(place) != identity.file) {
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
// stands at the other end.
class BatchUndoing {
public:
    BatchUndoing(const MoveBatch& batch, const StoodThereFirst& stoodThere, Undoing& undoing)
        : batch(batch),
          stoodThere(stoodThere),
          undoing(undoing),
          originGone(isGoneFolder(batch.from)),
          placeGone(isGoneFolder(batch.to))
    {
    }

    void undo()
    {
        for (qsizetype index = batch.paths.size() - 1; index >= 0; --index)
            undoMove(batch.paths.at(index), batch.origins.value(index));
        if (!lost.isEmpty())
            undoing.beyondReach.append(QStringLiteral("what was moved from \"%1\" into \"%2\" cannot be put back, "
                                                      "since that folder is gone: %3")
                                           .arg(QDir::toNativeSeparators(batch.from),
                                                QDir::toNativeSeparators(batch.to), someOf(lost)));
        if (!untold.isEmpty())
            undoing.beyondReach.append(QStringLiteral("what was moved into \"%1\" from \"%2\", which is gone, "
                                                      "cannot be told from other files and stays: %3")
                                           .arg(QDir::toNativeSeparators(batch.to),
                                                QDir::toNativeSeparators(batch.from), someOf(untold)));
    }

private:
    void undoMove(const QString& path, const OriginIdentity& identity)
    {
        const QString origin = batch.from + QLatin1Char('/') + path;
        const QString place = batch.to + QLatin1Char('/') + path;
        if (FileMover::isOccupied(origin))
            return;
        if (!FileMover::isOccupied(place)) {
            // It moved into a folder that is gone since.
            if (placeGone && identity.kind != OriginIdentity::Kind::Absent)
                lost.append(origin);
            return;
        }
        if (!movedThere(identity, origin, place, undoing.failures))
            return;
        if (originGone) {
            takeAway(path, place, identity);
            return;
        }
        if (!backend.rename(Place{batch.to, path}, Place{batch.from, path}))
            undoing.failures.append(QStringLiteral("cannot move \"%1\" back to \"%2\"").arg(place, origin));
        else
            platform::stopPoint("file-moved-back");
    }

    // The file moved in from a folder that is gone, where it cannot go back:
    // it goes, known by its identity, unless it stood there first.
    void takeAway(const QString& path, const QString& place, const OriginIdentity& identity)
    {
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
        if (const std::expected<void, platform::RemovalFailure> removed = platform::removeTreeBelow(batch.to, path);
            !removed)
            undoing.failures.append(
                QStringLiteral("cannot remove \"%1\": %2").arg(place, platform::systemErrorText(removed.error().code)));
    }

    const MoveBatch& batch;
    const StoodThereFirst& stoodThere;
    Undoing& undoing;
    const bool originGone;
    const bool placeGone;
    RealMoverBackend backend;
    QStringList lost;
    QStringList untold;
};

void remakeRemovedLinks(const QVector<LinkRecord>& links, QStringList& failures)
{
    for (const LinkRecord& link : links) {
        if (FileMover::isOccupied(link.path))
            continue;
        QDir().mkpath(QFileInfo(link.path).absolutePath());
        if (const std::expected<void, int> made = platform::createSymbolicLink(link.target, link.path); !made)
            failures.append(QStringLiteral("cannot make the link \"%1\" again: %2")
                                .arg(link.path, platform::systemErrorText(made.error())));
    }
}

OriginIdentity originIdentity(const QString& origin, const QString& place)
{
    if (!FileMover::isOccupied(origin))
        return {.kind = OriginIdentity::Kind::Absent};
    const std::optional<platform::FileIdentity> file = platform::fileIdentity(origin);
    // A move to another device copies the file, which then has another identity.
    if (!file || platform::deviceFor(place) != file->device)
        return {};
    return {.kind = OriginIdentity::Kind::File, .file = *file};
}

} // namespace

ChangeRecord withOriginIdentities(ChangeRecord record)
{
    for (MoveBatch& batch : record.moves) {
        batch.origins.clear();
        for (const QString& path : std::as_const(batch.paths))
            batch.origins.append(
                originIdentity(batch.from + QLatin1Char('/') + path, batch.to + QLatin1Char('/') + path));
    }
    return record;
}

bool isGoneFolder(const QString& folder)
{
    // A file in the way of the folder is no folder that is gone: it stands
    // in the way of what would go back there.
    return !FileMover::isOccupied(folder) && !platform::firstNonFolderOn(platform::pathOnDisk(folder));
}

Undoing undoChangeAsFarAsItGoes(const ChangeRecord& record, const StoodThereFirst& stoodThere)
{
    Undoing undoing;
    undoMadeLinks(record, undoing.failures);
    for (auto batch = record.moves.crbegin(); batch != record.moves.crend(); ++batch)
        BatchUndoing(*batch, stoodThere, undoing).undo();
    remakeRemovedLinks(record.linksRemoved, undoing.failures);
    // Only while empty: whatever else came to live there stays.
    for (const QString& folder : record.foldersMade)
        QDir().rmdir(folder);
    return undoing;
}

QStringList undoChange(const ChangeRecord& record)
{
    const Undoing undoing = undoChangeAsFarAsItGoes(record, {});
    return undoing.failures + undoing.beyondReach;
}

QStringList undoLinks(const ChangeRecord& record)
{
    QStringList failures;
    undoMadeLinks(record, failures);
    remakeRemovedLinks(record.linksRemoved, failures);
    return failures;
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

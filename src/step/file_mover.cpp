/*
 * Moves single files through a backend chosen at construction and records every move that
 * succeeded, so that it can be undone. The real backend opens both ends with openEnds, refuses an
 * occupied target on rename, moves links as links and passes other files to
 * platform::moveToFreeName, while replace swaps through platform::renameReplacing. The fake
 * backend only logs and sleeps. FileMover chooses rename or replace for each call and appends each
 * success to moves; moveKeepingReplaced also records the displaced file in replaced, and rollback
 * renames moves back first, then the staged files.
 */
#include "step/file_mover.h"

#include "platform/replacing_rename.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "step/step_fatal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace zentor {

namespace {

// With QtInfoMsg as the threshold, the qCDebug traces below stay silent unless the category is
// enabled.
Q_LOGGING_CATEGORY(moveLog, "zentor.move", QtInfoMsg)

} // namespace

MoverBackend::~MoverBackend() = default;

namespace {

// A mover without a backend (moved from) moves nothing.
constexpr int noBackend = EINVAL;

// Both ends of a move, each reached by walking from its root, the target's
// missing folders made on the way; none after a warning when either cannot
// be reached so, with the system's reason.
struct OpenEnds {
    platform::OpenPlace from;
    platform::OpenPlace to;
};

// The source is opened first and without making anything, so a source that cannot be reached
// leaves no new folders on the target's side.
std::expected<OpenEnds, int> openEnds(const Place& from, const Place& to)
{
    // A relative root at either end goes to step::fatalInCategory, not to an errno result.
    if (QDir::isRelativePath(from.root) || QDir::isRelativePath(to.root))
        step::fatalInCategory(moveLog(), "Destination name is not absolute.");
    // Formats a walk failure as the path where it stopped and the reason, for example
    // "/opt/app/bin (Permission denied)".
    const auto unreachable = [](const platform::WalkFailure& failure) {
        return QStringLiteral("%1 (%2)").arg(failure.path, failure.reason());
    };
    std::expected<platform::OpenPlace, platform::WalkFailure> source = platform::openPlace(from, false);
    if (!source) {
        qCWarning(moveLog).noquote() << "Failed to reach" << from.path() << "on the way:" << unreachable(source.error());
        // Only the errno reaches the caller; the path where the walk stopped appears in this
        // warning alone.
        return std::unexpected(source.error().code);
    }
    std::expected<platform::OpenPlace, platform::WalkFailure> target = platform::openPlace(to, true);
    if (!target) {
        qCWarning(moveLog).noquote() << "Failed to create directories for" << to.path() << "on the way:"
                                     << unreachable(target.error());
        return std::unexpected(target.error().code);
    }
    return OpenEnds{std::move(*source), std::move(*target)};
}

} // namespace

MoveResult RealMoverBackend::rename(const Place& from, const Place& to)
{
    qCDebug(moveLog) << "Renaming file: " << "from" << from.path() << "to" << to.path();
    const std::expected<OpenEnds, int> ends = openEnds(from, to);
    if (!ends)
        return std::unexpected(ends.error());
    const platform::EntryAt source = ends->from.entry();
    const platform::EntryAt target = ends->to.entry();
    // The check runs on the entry reached through the opened folders, so it covers the place the
    // move will actually use; any entry there, a dangling link included, gives EEXIST.
    if (platform::isOccupied(target)) {
        qCDebug(moveLog) << "File already exists.";
        return std::unexpected(EEXIST);
    }
    // A link moves as the link it is, dangling or not.
    if (platform::readSymbolicLink(source))
        return platform::moveSymbolicLink(source, target);
    // Across volumes the file is copied beside the target under a name of
    // the program's own and then takes the target's name, only while it is
    // free: nothing is written through a link put at that name meanwhile,
    // nor does a file that another user put there go.
    const MoveResult moved = platform::moveToFreeName(source, target);
    // A failure is only a debug message here, because the caller decides whether it matters.
    if (!moved)
        qCDebug(moveLog) << "Failed to rename" << from.path() << ":" << platform::systemErrorText(moved.error());
    return moved;
}

// Unlike rename, this has no occupation check and no special case for links, and a failure is
// logged as a warning.
MoveResult RealMoverBackend::replace(const Place& from, const Place& to)
{
    qCDebug(moveLog) << "Renaming file over the one there: " << "from" << from.path() << "to" << to.path();
    const std::expected<OpenEnds, int> ends = openEnds(from, to);
    if (!ends)
        return std::unexpected(ends.error());
    const MoveResult moved = platform::renameReplacing(ends->from.entry(), ends->to.entry());
    if (!moved)
        qCWarning(moveLog) << "Failed to replace" << to.path() << ":" << platform::systemErrorText(moved.error());
    return moved;
}

MoveResult FakeMoverBackend::replace(const Place& from, const Place& to)
{
    return rename(from, to);
}

MoveResult FakeMoverBackend::rename(const Place& from, const Place& to)
{
    qCDebug(moveLog) << "Faking rename:";
    qCDebug(moveLog) << "\tfrom" << from.path();
    qCDebug(moveLog) << "\tto  " << to.path();
    // Success comes back after the pause, so every faked move is recorded and a dry run's rollback
    // also succeeds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return {};
}

// Any value other than Real selects the fake backend.
FileMover::FileMover(Backend backendKind)
{
    if (backendKind == Real)
        backend = std::make_unique<RealMoverBackend>();
    else
        backend = std::make_unique<FakeMoverBackend>();
    qCDebug(moveLog) << "Using backend" << QMetaEnum::fromType<Backend>().valueToKey(backendKind) << ":"
                     << static_cast<const void*>(backend.get());
}

// std::exchange leaves the source's records empty, so a moved-from mover's rollback finds nothing
// to undo and returns true.
FileMover::FileMover(FileMover&& other) noexcept
    : backend(std::move(other.backend)),
      moves(std::exchange(other.moves, {})),
      replaced(std::exchange(other.replaced, {}))
{
}

FileMover& FileMover::operator=(FileMover&& other) noexcept
{
    backend = std::move(other.backend);
    moves = std::exchange(other.moves, {});
    replaced = std::exchange(other.replaced, {});
    return *this;
}

FileMover::~FileMover() = default;

// QFileInfo::exists follows links and reports false for a dangling one, so isSymLink is needed to
// catch that case.
bool FileMover::isOccupied(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.exists();
}

MoveResult FileMover::rename(const Place& from, const Place& to) const
{
    if (!backend)
        return std::unexpected(noBackend);
    return backend->rename(from, to);
}

MoveResult FileMover::move(const Place& from, const Place& to, bool replaceExisting)
{
    if (!backend)
        return std::unexpected(noBackend);
    // replace is chosen only when something already stands at to. A file that appears after that
    // check makes the plain rename fail with EEXIST rather than being overwritten.
    const MoveResult moved = replaceExisting && isOccupied(to.path()) ? backend->replace(from, to) : rename(from, to);
    if (!moved)
        return moved;
    moves.append({from, to});
    // The stop point is reached only after the move has been recorded.
    platform::stopPoint("file-moved");
    return {};
}

// For example, when a file stands at to, it is renamed to staged and then from is renamed to to.
// If the second rename fails, staged is renamed back to to and the error of the move is returned.
MoveResult FileMover::moveKeepingReplaced(const Place& from, const Place& to, const Place& staged)
{
    if (!backend)
        return std::unexpected(noBackend);
    const bool occupied = isOccupied(to.path());
    if (occupied) {
        const QFileInfo existing(to.path());
        const MoveResult aside =
            existing.isDir() && !existing.isSymLink() ? MoveResult(std::unexpected(EISDIR)) : rename(to, staged);
        if (!aside) {
            qCWarning(moveLog) << "Failed to remove" << to.path();
            return aside;
        }
    }
    if (const MoveResult moved = rename(from, to); !moved) {
        // A failed put-back is only logged. The caller still gets the move's own error, and the
        // replaced file stays at staged.
        if (occupied && !rename(staged, to))
            qCCritical(moveLog) << "Failed to put back" << to.path() << "from" << staged.path();
        return moved;
    }
    moves.append({from, to});
    // A displaced file is recorded only once the whole move has succeeded, so rollback never
    // restores a file that was not set aside.
    if (occupied)
        replaced.append({to, staged});
    platform::stopPoint("file-moved");
    return {};
}

bool FileMover::rollback()
{
    // Each move goes back through rename. With the real backend, anything now standing at the
    // original place stops the rollback with false.
    for (const QPair<Place, Place>& move : std::as_const(moves)) {
        qCDebug(moveLog) << "Rolling back from" << move.second.path() << "to" << move.first.path();
        if (!rename(move.second, move.first)) {
            qCCritical(moveLog) << "Rollback failed.";
            return false;
        }
        platform::stopPoint("file-moved-back");
    }
    // Staged files go back only after the moved files have left their places, because each staged
    // file's place is the to of a recorded move.
    for (const QPair<Place, Place>& replacement : std::as_const(replaced)) {
        qCDebug(moveLog) << "Rolling back from" << replacement.second.path() << "to" << replacement.first.path();
        if (!rename(replacement.second, replacement.first)) {
            qCCritical(moveLog) << "Rollback failed.";
            return false;
        }
    }
    return true;
}

} // namespace zentor

#pragma once

#include "platform/walked_place.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <expected>
#include <memory>

namespace zentor {

// A file's place: below a root folder, whose own path is followed, the path
// walked without following any link (platform::PlaceBelow).
using Place = platform::PlaceBelow;

// The system's reason (an errno value) why a file could not be moved.
using MoveResult = std::expected<void, int>;

// Performs, or only pretends, the rename of one file.
class MoverBackend {
public:
    virtual ~MoverBackend();
    // Never onto anything that stands at to (EEXIST then).
    virtual MoveResult rename(const Place& from, const Place& to) = 0;
    // Onto the file or link at to, which the moved file replaces in one step.
    virtual MoveResult replace(const Place& from, const Place& to) = 0;
};

// Renames within a volume, copies and deletes across volumes. Each end is
// reached by walking from its root without following a link, the target's
// missing folders made on the way, and the file is moved through the
// folders so opened: a link on the way of either, put there at any time,
// fails the move, and nothing lands or is taken anywhere else. rename never
// overwrites anything at the target.
class RealMoverBackend : public MoverBackend {
public:
    MoveResult rename(const Place& from, const Place& to) override;
    MoveResult replace(const Place& from, const Place& to) override;
};

// Logs what it would do, takes 5 ms per file and touches nothing: a dry run
// costs time in proportion to the number of files.
class FakeMoverBackend : public MoverBackend {
public:
    MoveResult rename(const Place& from, const Place& to) override;
    MoveResult replace(const Place& from, const Place& to) override;
};

// Moves single files and remembers every move that succeeded, so that all of
// them can be moved back later. A step keeps one per package for as long as
// the package may still have to be undone. Used by one thread at a time.
class FileMover {
    Q_GADGET
public:
    enum Backend { Real = 0, Fake = 1 };
    Q_ENUM(Backend)

    explicit FileMover(Backend backend = Real);
    // The backend and the record go with the move; the moved-from mover keeps
    // neither and moves nothing.
    FileMover(FileMover&& other) noexcept;
    FileMover& operator=(FileMover&& other) noexcept;
    // Forgets the record; never undoes anything by itself.
    ~FileMover();

    // Moves the file at from to the place to; done when it is there now, the
    // system's reason otherwise. Anything at to, a dangling link included,
    // makes the move fail (EEXIST), unless replaceExisting: then the file or
    // link at to (never what a link points to) is replaced by the moved file
    // in the same step, so that it is lost only once the move has succeeded,
    // and for good.
    MoveResult move(const Place& from, const Place& to, bool replaceExisting);

    // The same, except that a file or link standing at to is moved to
    // staged first and put back by rollback, after the moves, instead of
    // being deleted. A folder at to makes the move fail (EISDIR).
    MoveResult moveKeepingReplaced(const Place& from, const Place& to, const Place& staged);

    // Moves every recorded file back, oldest first, then puts the replaced
    // files back; true when all went back. The first failure ends it. The
    // record stays as it is, and folders made for the moves stay too.
    bool rollback();

    // Whether anything stands at the path: a link counts even when it
    // dangles, since a rename onto it would write through it or replace it.
    static bool isOccupied(const QString& path);

private:
    MoveResult rename(const Place& from, const Place& to) const;

    std::unique_ptr<MoverBackend> backend;
    // (from, to) of every successful move, in the order made.
    QVector<QPair<Place, Place>> moves;
    // (the replaced file's place, where it waits) of every staged file.
    QVector<QPair<Place, Place>> replaced;
};

} // namespace zentor

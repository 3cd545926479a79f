#pragma once

#include <QtGlobal>

#include <vector>

namespace zentor::op {

// The progress of pieces of work that run side by side (the downloads of a
// command, the lists of an update), shown as one value from 0 to a scale.
// Every piece counts for its equal share from the start, whether it has
// reported yet or not, and what a piece has shown stays shown: a transfer
// that starts over reports from nothing again. So the value never goes back,
// whatever order the pieces report in.
class CombinedProgress {
public:
    // The scale is the value once every piece is complete.
    explicit CombinedProgress(int scale);

    // A new piece, which has done nothing yet; its number.
    qsizetype addPiece();
    // The piece has done current of maximum; a maximum of 0 says nothing.
    void report(qsizetype piece, quint64 current, quint64 maximum);
    // The piece is over, however it ended.
    void complete(qsizetype piece);

    // From 0 to the scale, rounded down; 0 without pieces.
    int value() const;

private:
    int scale;
    // Each piece's share done, in parts of fullShare.
    std::vector<quint64> done;
};

} // namespace zentor::op

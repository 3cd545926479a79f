#include "op/combined_progress.h"

#include <algorithm>

namespace zentor::op {

namespace {

// Fine enough that no step of a percentage is lost, whatever the count of
// pieces a command has.
constexpr quint64 fullShare = 1'000'000;

} // namespace

CombinedProgress::CombinedProgress(int scale) : scale(scale) {}

qsizetype CombinedProgress::addPiece()
{
    done.push_back(0);
    return qsizetype(done.size()) - 1;
}

void CombinedProgress::report(qsizetype piece, quint64 current, quint64 maximum)
{
    if (piece < 0 || std::size_t(piece) >= done.size() || maximum == 0)
        return;
    // 128 bits: the counts of a large file times the share overflow 64.
    const auto share = static_cast<unsigned __int128>(std::min(current, maximum)) * fullShare / maximum;
    done[std::size_t(piece)] = std::max(done[std::size_t(piece)], static_cast<quint64>(share));
}

void CombinedProgress::complete(qsizetype piece)
{
    report(piece, 1, 1);
}

int CombinedProgress::value() const
{
    if (done.empty())
        return 0;
    unsigned __int128 sum = 0;
    for (const quint64 share : done)
        sum += share;
    return static_cast<int>(sum * static_cast<unsigned>(scale) / (fullShare * done.size()));
}

} // namespace zentor::op

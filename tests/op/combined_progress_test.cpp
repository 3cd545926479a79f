#include "op/combined_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zentor::op {
namespace {

// One report of a piece: its count of its maximum, or its end (complete).
struct Report {
    qsizetype piece;
    quint64 current = 0;
    quint64 maximum = 0;
    bool complete = false;
};

// Each piece counts for its share from the start: the first to finish
// fills only its share, whatever the others have yet to say, and a piece
// that starts over, or says less than before, takes nothing back.
TEST(CombinedProgress, NeverGoesBackWhateverOrderThePiecesReportIn)
{
    constexpr quint64 huge = std::numeric_limits<quint64>::max();
    const struct {
        const char* what;
        int pieces;
        int scale;
        std::vector<Report> reports;
        std::vector<int> values;
    } cases[] = {
        {.what = "the first to finish before the others report", .pieces = 3, .scale = 50,
         .reports = {{0, 100, 100}, {1, 60, 100}, {2, 10, 100}, {1, 100, 100}, {2, 100, 100}},
         .values = {16, 26, 28, 35, 50}},
        {.what = "a transfer that starts over", .pieces = 2, .scale = 100,
         .reports = {{0, 80, 100}, {0, 5, 100}, {0, 90, 100}},
         .values = {40, 40, 45}},
        {.what = "no maximum yet, and more than the maximum", .pieces = 2, .scale = 100,
         .reports = {{0, 500, 0}, {0, 500, 100}, {1, 1, 3}},
         .values = {0, 50, 66}},
        {.what = "a piece that ends part way, as a failure does", .pieces = 2, .scale = 100,
         .reports = {{0, 30, 100}, {.piece = 0, .complete = true}, {1, 50, 100}},
         .values = {15, 50, 75}},
        {.what = "counts beyond what 64 bits hold times the share", .pieces = 1, .scale = 100,
         .reports = {{0, huge / 2, huge}, {0, huge, huge}},
         .values = {49, 100}},
        {.what = "three thirds make the whole", .pieces = 3, .scale = 50,
         .reports = {{0, 1, 3}, {0, 3, 3}, {.piece = 1, .complete = true}, {.piece = 2, .complete = true}},
         .values = {5, 16, 33, 50}},
        {.what = "a piece it does not know", .pieces = 1, .scale = 100,
         .reports = {{-1, 1, 1}, {1, 1, 1}},
         .values = {0, 0}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        CombinedProgress progress(each.scale);
        for (int piece = 0; piece < each.pieces; ++piece)
            EXPECT_EQ(progress.addPiece(), piece);
        EXPECT_EQ(progress.value(), 0);
        std::vector<int> values;
        for (const Report& report : each.reports) {
            if (report.complete)
                progress.complete(report.piece);
            else
                progress.report(report.piece, report.current, report.maximum);
            values.push_back(progress.value());
        }
        EXPECT_EQ(values, each.values);
    }
    EXPECT_EQ(CombinedProgress(100).value(), 0);
}

} // namespace
} // namespace zentor::op

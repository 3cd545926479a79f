/*
 * Checks that repocomm::currentTransferFloor, the minimum transfer rate over a time window, starts
 * at 1000 bytes per second over 30 seconds and that the two test environment variables can only
 * tighten it. Each case sets both variables for one iteration through ScopedEnvironmentVariable,
 * where an absent value means the variable is not set.
 */
#include "scoped_environment.h"

#include "repocomm/transfer_floor.h"

#include <gtest/gtest.h>

#include <optional>

namespace zentor::test {
namespace {

using namespace std::chrono_literals;
using repocomm::TransferFloor;

// The tests' variables can only make the floor stricter: a shorter window,
// a higher rate. Nothing in the environment lowers it.
TEST(TransferFloor, TheTestsCanOnlyRaiseTheDefault)
{
    // Window values are milliseconds: "300" gives 300 ms, while "120000" is longer than 30 s and
    // is ignored, and so are "0", "-300" and "300ms". A rate below 1000, such as "10", is ignored;
    // " 500 " shows that surrounding spaces are accepted.
    const struct {
        const char* name;
        std::optional<QByteArray> window{};
        std::optional<QByteArray> rate{};
        TransferFloor expected;
    } cases[] = {
        {.name = "neither set", .expected = {.bytesPerSecond = 1000, .window = 30s}},
        {.name = "a shorter window", .window = "300", .expected = {.bytesPerSecond = 1000, .window = 300ms}},
        {.name = "a longer window", .window = "120000", .expected = {.bytesPerSecond = 1000, .window = 30s}},
        {.name = "no window", .window = "0", .expected = {.bytesPerSecond = 1000, .window = 30s}},
        {.name = "a negative window", .window = "-300", .expected = {.bytesPerSecond = 1000, .window = 30s}},
        {.name = "a window that is no number", .window = "300ms", .expected = {.bytesPerSecond = 1000, .window = 30s}},
        {.name = "a higher rate", .rate = "5000", .expected = {.bytesPerSecond = 5000, .window = 30s}},
        {.name = "a lower rate", .rate = "10", .expected = {.bytesPerSecond = 1000, .window = 30s}},
        {.name = "both stricter", .window = " 500 ", .rate = "2000",
         .expected = {.bytesPerSecond = 2000, .window = 500ms}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ScopedEnvironmentVariable window("ZENTOR_TEST_TRANSFER_WINDOW_MS", each.window);
        const ScopedEnvironmentVariable rate("ZENTOR_TEST_LOWEST_TRANSFER_RATE", each.rate);
        const TransferFloor floor = repocomm::currentTransferFloor();
        EXPECT_EQ(floor.bytesPerSecond, each.expected.bytesPerSecond);
        EXPECT_EQ(floor.window, each.expected.window);
    }
}

} // namespace
} // namespace zentor::test

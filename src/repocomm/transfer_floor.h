#pragma once

#include <QtGlobal>

#include <chrono>

namespace zentor::repocomm {

// The lowest rate at which a transfer must go on once its server has begun
// to answer: a server that drips a byte now and then holds a command, and
// the lock on its installation, as surely as one that sends nothing.
struct TransferFloor {
    qint64 bytesPerSecond = 0;
    std::chrono::milliseconds window{0};

    // What every window must bring at least.
    qint64 bytesPerWindow() const;

    bool operator==(const TransferFloor&) const = default;
};

// Under 1,000 bytes a second over 30 seconds the transfer fails. A link that
// slow cannot bring a package of any size in useful time, and half a minute
// rides out a short stall of a sound server.
inline constexpr TransferFloor defaultTransferFloor{.bytesPerSecond = 1000, .window = std::chrono::seconds(30)};

// The floor of the transfers started now: the default, or one that the tests
// made stricter through ZENTOR_TEST_TRANSFER_WINDOW_MS (a shorter window) and
// ZENTOR_TEST_LOWEST_TRANSFER_RATE (a higher rate, bytes a second), so that
// a test need not wait half a minute. Neither can lower the floor.
TransferFloor currentTransferFloor();

// How long a transfer started now may receive nothing: the standard time, or
// a shorter one that a test set through ZENTOR_TEST_TRANSFER_TIMEOUT_MS, so
// that a server that never answers need not hold it a minute. It cannot be
// made longer.
std::chrono::milliseconds currentSilenceLimit(std::chrono::milliseconds standard);

} // namespace zentor::repocomm

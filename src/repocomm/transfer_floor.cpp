/*
 * Works out the floor and the silence limit for transfers starting now. Test environment variables
 * are read on every call and can only make the defaults stricter.
 */
#include "repocomm/transfer_floor.h"

#include <QString>

#include <algorithm>

namespace zentor::repocomm {
namespace {

// The variable's positive whole number; none when it holds anything else.
qint64 positiveNumber(const char* variable)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(variable).trimmed().toLongLong(&ok);
    // Text that does not parse, zero and negative values all give 0, which callers treat as unset.
    return ok && value > 0 ? value : 0;
}

} // namespace

qint64 TransferFloor::bytesPerWindow() const
{
    // With the default floor: 1000 * 30000 / 1000 = 30,000 bytes per 30-second window.
    return bytesPerSecond * window.count() / 1000;
}

TransferFloor currentTransferFloor()
{
    TransferFloor floor = defaultTransferFloor;
    if (const qint64 windowMs = positiveNumber("ZENTOR_TEST_TRANSFER_WINDOW_MS"))
        floor.window = std::min(floor.window, std::chrono::milliseconds(windowMs));
    // A rate variable below 1000 leaves 1000; for example, 5000 raises the rate to 5000.
    floor.bytesPerSecond = std::max(floor.bytesPerSecond, positiveNumber("ZENTOR_TEST_LOWEST_TRANSFER_RATE"));
    return floor;
}

std::chrono::milliseconds currentSilenceLimit(std::chrono::milliseconds standard)
{
    if (const qint64 limitMs = positiveNumber("ZENTOR_TEST_TRANSFER_TIMEOUT_MS"))
        return std::min(standard, std::chrono::milliseconds(limitMs));
    return standard;
}

} // namespace zentor::repocomm

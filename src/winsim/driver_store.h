#pragma once

#include <QString>
#include <expected>

namespace zentor::winsim {

// The driver store of the simulated machine: copies of the INF files that the
// driver tool installed, in the folder "drivers" of the system root, each
// named by a digest of its bytes so that two different files never meet.
// Failures are Windows' error codes:
namespace DriverError {
constexpr int FileNotFound = 2; // the INF file cannot be read
constexpr int WriteFault = 29; // the store cannot be written
constexpr int StoreLocked = 33; // the store's lock could not be taken
constexpr int NotFound = 1168; // no copy of the INF is stored
} // namespace DriverError

// Stores a copy of the INF file unless a byte-identical one is there.
std::expected<void, int> addDriverToStore(const QString& infPath);

// Removes the stored copy of the INF file.
std::expected<void, int> removeDriverFromStore(const QString& infPath);

// Whether a byte-identical copy of the INF file is stored; false also when the
// file cannot be read. Writes nothing.
bool isDriverInStore(const QString& infPath);

} // namespace zentor::winsim

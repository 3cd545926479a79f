#pragma once

#include <QString>

namespace zentor::util {

// The directory of the configuration file and the log files: the user's own
// application data directory, or the machine-wide one for an elevated process.
// Not created here.
QString applicationDataDirectory();

} // namespace zentor::util

#pragma once

#include <QString>
#include <expected>

namespace zentor::util {

// The directory of the configuration file and the log files, as it lies on
// disk: the user's own application data directory, or the machine-wide one
// for an elevated process. No value, with the reason, when a user other than
// root and the one this process runs as could change it: nothing is then read
// from it or written there. Made when missing and judged again once made,
// so that what the run reads there by its path is in the folder judged (see
// winsim::usableApplicationDataLocation). Empty when it could not be made.
std::expected<QString, QString> usableApplicationDataDirectory();

// Makes the folder "logs" of that directory, and the directory when missing;
// the reason when they cannot be made, or may not be used once made.
std::expected<void, QString> makeLogFolder(const QString& dataDirectory);

} // namespace zentor::util

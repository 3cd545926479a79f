#pragma once

#include <QString>
#include <expected>

namespace zentor::winsim {

// The folder under which the simulated Windows machine keeps its state: the
// environment variable ZENTOR_SYSTEM_ROOT, or else the folder "system" in the
// application data directory. Looked up on first use and kept until reset.
// Empty when there is none: also when another user could change the
// application data directory (which the look-up then warns of), so that
// whatever needs the machine fails rather than take that user's.
QString systemRoot();

// Forgets the kept system root, so that the next use looks it up again.
void resetSystemRoot();

// The absolute path of a folder directly under the system root, whether or not
// it exists; EINVAL when there is no system root.
std::expected<QString, int> systemRootFolderPath(const QString& name);

// The same folder, created (mode 0755) with the system root when missing; the
// errno value when it cannot be made, or when something else stands in its
// place: ENOTDIR for a file, ELOOP for a link, which is never followed.
std::expected<QString, int> createSystemRootFolder(const QString& name);

// The same folder as it is found, for judging what lies in it: never made,
// nor the system root. Its path when a folder stands there or nothing does
// yet (where it would be made); the errno value when there is no system root
// or something else stands in its place, as for createSystemRootFolder.
std::expected<QString, int> foundSystemRootFolder(const QString& name);

} // namespace zentor::winsim

#pragma once

#include <QString>

namespace zentor::platform {

// The folder under which the simulated Windows machine keeps its state: the
// environment variable ZENTOR_SYSTEM_ROOT, or else the folder "system" in the
// application data directory. Looked up on first use and kept until reset.
QString systemRoot();

// Forgets the kept system root, so that the next use looks it up again.
void resetSystemRoot();

} // namespace zentor::platform

#pragma once

namespace zentor {
class SettingsStore;
}

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Tells the user of every command, once, before it runs, when the
// configuration file that the run takes its settings from cannot be read
// ("Failed to access configuration file." and the file and why) or does not
// read as it looks ("Error reading configuration file." and which line, and
// what to do): each command takes values from it, and the file is not
// written while it is so. Says nothing otherwise.
void reportConfigFileState(io::InputOutput& io, const SettingsStore& settings);

} // namespace zentor::op

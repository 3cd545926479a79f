#pragma once

#include <QString>

#include <optional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Whether the folder holds nothing but the registry that an init cut short
// was making, which the next creation of the registry removes first.
bool holdsOnlyAnUnfinishedRegistry(const QString& folder);

// What an installation directory is when an init that made it was cut short
// before its registry was in place, and what to do about it: a folder that
// holds nothing at all, or only the registry that init was making. An empty
// one that is the current directory is named as that, which a command takes
// when no installation directory is named. Nothing for any other folder, one
// with a registry or without one (then missing).
std::optional<QString> unfinishedInitialisation(const QString& installDir);

// Tells it, as a warning, after the failure of a command that needs the
// registry; says nothing for any other folder.
void reportUnfinishedInitialisation(io::InputOutput& io, const QString& installDir);

} // namespace zentor::op

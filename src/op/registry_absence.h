#pragma once

#include <QString>

#include <optional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Tells, as a warning after a command has said that the registry is not
// available, why the installation directory gave the run none, naming the
// folder, with what to do where that is the user's to do: the folder does
// not exist, is empty as an init cut short leaves it, holds no registry, or
// it or its registry cannot be read. Nothing where the registry's disk is
// full: the start-up tells that as the cause of its failed opening.
void reportRegistryAbsence(io::InputOutput& io, const QString& installDir);

// Why this process could not open the installation's registry, as the
// registry said it ("Registry is corrupted."), for the warning above where
// the file itself could be opened: the one opening happens as the program
// starts, long before a command tells of it.
void rememberRegistryOpeningFailure(const QString& failure);

// The first of those causes alone, for a command that needs no registry but
// the folder: the folder does not exist, cannot be looked at, or is no folder.
std::optional<QString> installationFolderAbsence(const QString& installDir);

// Whether a registry stands in the installation directory, or may stand
// there: the folder, or the registry's place in it, cannot be looked at.
// A run that could not open the registry then knows nothing of what it
// holds, where one without a registry has the settings' defaults.
bool registryMayStand(const QString& installDir);

} // namespace zentor::op

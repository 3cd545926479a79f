#pragma once

#include "types/action.h"

#include <QString>

// The actions whose path names a file of their package, which must lie in the
// installation directory on disk, not only as text: a package's links (or
// another package's) could otherwise lead a program, service, shortcut or
// driver file anywhere.
namespace zentor::act {

// What a refused path is logged with, by kind, in category "zentor.util".
inline constexpr char driverPathRefusal[] = "A driver action references a file ouside the install directory:";
inline constexpr char servicePathRefusal[] = "A service action references a file ouside the install directory:";
inline constexpr char shortcutPathRefusal[] = "A shortcut action references a file ouside the install directory:";
inline constexpr char programPathRefusal[] = "Run executable action references a file ouside the install directory:";

// Whether path, with every link on the way followed, lies below the
// installation directory (itself taken as it lies on disk).
bool leadsIntoInstallation(const QString& path, const QString& installDirectory);

// Asked right before an action is run, undone or checked, since links may
// have changed since it was loaded: true for a kind without such a path;
// otherwise whether its path still leads into the installation directory,
// after the kind's refusal line when it does not.
bool actionPathStaysInInstallation(const types::Action& action, const QString& installDirectory);

} // namespace zentor::act

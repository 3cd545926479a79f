#pragma once

#include "types/action.h"

#include <QString>

// The fields that name a file of the action's package, written relative to
// the installation directory: they must lie in it on disk, not only as text.
// A package's links (or another package's) could otherwise lead a program,
// service, shortcut or driver file anywhere.
namespace zentor::act {

// Whether path, with every link on the way followed, lies below the
// installation directory (itself taken as it lies on disk), as the system
// gets its bytes.
bool leadsIntoInstallation(const QString& path, const QString& installDirectory);

// Asked right before an action is run, undone or checked, since links may
// have changed since it was loaded: whether each of its installation paths
// still leads into the installation directory; false after the kind's
// refusal line (category "zentor.util", as when loading) when one does not.
bool actionPathStaysInInstallation(const types::Action& action, const QString& installDirectory);

} // namespace zentor::act

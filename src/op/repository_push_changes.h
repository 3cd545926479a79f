#pragma once

#include "types/names.h"

#include <QVector>

#include <optional>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// How the installed packages differ from the stored repository push.
struct RepositoryPushChanges {
    // Pushed and offered, but not installed through a push.
    QVector<PackageName> toInstall;
    // Installed through a push, but no longer pushed, and needed by no
    // installed package besides these.
    QVector<PackageName> toRemove;
    // Installed through a push and no longer pushed, but kept for now: an
    // installed package needs them.
    QVector<PackageName> keptForOthers;
};

// Compares the stored push with the packages installed through a push; both
// lists in no defined order. Nothing when the comparison cannot be made: a
// package installed through a push does not load, or the push cannot be read
// (an unreadable push is not an empty one, which would remove every pushed
// package).
std::optional<RepositoryPushChanges> collectRepositoryPushChanges(const registry::PackageRegistry& registry);

} // namespace zentor::op

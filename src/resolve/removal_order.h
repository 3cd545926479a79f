#pragma once

#include "types/names.h"

#include <QVector>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::resolve {

// The installed packages to remove, in an order where none comes before a
// package of the list that depends on it: a run cut short between two
// removals never leaves a package registered without what it needs.
// Otherwise the order given; a cycle is broken at its first package there.
QVector<PackageName> dependentsFirst(const registry::PackageRegistry& registry, const QVector<PackageName>& names);

} // namespace zentor::resolve

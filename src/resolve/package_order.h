#pragma once

#include "types/names.h"

#include <QVector>

namespace zentor::registry {
class PackageRegistry;
}

// The order in which a run changes packages, so that a run cut short between
// two of them never leaves a package registered without what it needs.
// Otherwise the order given; a cycle is broken at its first package there.
namespace zentor::resolve {

// Installed packages to remove: none before a package of the list that
// depends on it.
QVector<PackageName> dependentsFirst(const registry::PackageRegistry& registry, const QVector<PackageName>& names);

// Packages to install, by what their newest offered versions depend on: none
// before a package of the list it depends on. A name nobody offers keeps its
// place.
QVector<PackageName> dependenciesFirst(const registry::PackageRegistry& registry, const QVector<PackageName>& names);

} // namespace zentor::resolve

#pragma once

#include "types/names.h"
#include "types/package_properties.h"

#include <QSet>
#include <QVector>

namespace zentor::registry {
class PackageRegistry;
}

// How a calculation takes a package's dependencies, for the calculation
// itself and for what a run checks against its plan.
namespace zentor::resolve {

// Whether a calculation can plan for the dependency: it plans a package by
// its name, in any version, so a dependency with a version constraint is
// beyond it (an offered package that declares one fails the calculation as
// UnsupportedFeatures).
bool isPlannable(const types::PackageDependency& dependency);

// The dependencies, in their order, that a run leaves unmet as a calculation
// judges them: those it cannot plan for, and those whose package the run
// neither installs (runInstalls) nor finds installed in the registry.
QVector<types::PackageDependency> unmetDependencies(const QVector<types::PackageDependency>& dependencies,
                                                    const QSet<PackageName>& runInstalls,
                                                    const registry::PackageRegistry& registry);

} // namespace zentor::resolve

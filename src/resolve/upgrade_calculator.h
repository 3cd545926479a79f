#pragma once

#include "resolve/install_calculator.h"

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::step::calc_impl {

// Which of the names have a newer offered version, which must be newly
// installed with them, and which cannot be because no repository offers
// something they need. Installed names with a newer offered version are
// walked into their offered dependencies; up-to-date ones are not.
std::expected<UpgradeCalculation, CalculateStep::Error> findUpgrades(RequestHandler& handler,
                                                                     const QVector<PackageName>& names);

// The names of all installed packages, in registry order; CurruptedDatabase
// when they cannot all be read.
std::expected<QVector<PackageName>, CalculateStep::Error> installedPackageNames(
    const registry::PackageRegistry& registry);

// The plan of an upgrade: the upgrade lists, the requested removals after
// the upgraded packages, and the sizes summed from the handler's answers.
CalculationResult upgradePlan(RequestHandler& handler, const UpgradeCalculation& upgrade,
                              const QVector<PackageName>& requestedRemovals);

} // namespace zentor::step::calc_impl

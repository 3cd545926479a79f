#pragma once

#include "resolve/install_calculator.h"

namespace zentor::step::calc_impl {

// Which requested names are installed and can be removed, which installed
// packages depend on them and must go too, and which are not installed or
// unknown. Made for one calculation; changes nothing.
class RemovalCalculator {
public:
    explicit RemovalCalculator(RequestHandler* handler) : handler(handler) {}

    std::expected<RemovalCalculation, CalculateStep::Error> calculate(const QVector<PackageName>& names);

private:
    std::optional<CalculateStep::Error> collectDependents(const QVector<PackageName>& names);
    // The dependents map without the names that are not installed: those
    // neither enter a closure nor carry it further, so the closure of a name
    // is the installed packages that depend on it, directly or through other
    // installed packages.
    NameGraph installedDependentEdges() const;

    RequestHandler* handler;
    NameSet installedNames;
    NameSet unknownNames;
    // For each installed name visited, the packages that depend on it.
    NameGraph dependentsMap;
};

} // namespace zentor::step::calc_impl

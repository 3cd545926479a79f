#pragma once

#include "resolve/calculation_walk.h"

namespace zentor::step::calc_impl {

// Which requested names are installed already, which can be installed, which
// cannot because something they need is unknown, what must be installed with
// them, and how much that is. Made for one calculation; changes nothing.
class InstallCalculator {
public:
    explicit InstallCalculator(RequestHandler* handler) : handler(handler) {}

    std::expected<InstallCalculation, CalculateStep::Error> calculate(const QVector<PackageName>& names);

private:
    std::optional<CalculateStep::Error> collectDependencies(const QVector<PackageName>& names);
    // Each requested name's closure counts only for that name: edges to
    // requested names were never recorded.
    NameSet dependencyClosure(const PackageName& name) const;
    InstallCalculation classify(const QVector<PackageName>& names) const;
    void sumSizes(InstallCalculation& plan);

    RequestHandler* handler;
    NameSet installedNames;
    NameSet unknownNames;
    // Direct dependencies of every visited name, requested names left out.
    NameGraph dependencyMap;
    qint64 downloadSize = 0;
    qint64 installSize = 0;
    qint64 installedSize = 0;
};

} // namespace zentor::step::calc_impl

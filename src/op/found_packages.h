#pragma once

#include "registry/package_registry.h"
#include "types/package_properties.h"

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

namespace zentor::op {

// The packages that a search finds, read one at a time in id order. A few
// that the registry finds by their names and texts are read on their own;
// when it finds many, or the pattern finds every text, every package of the
// type is read and matched as it comes. None is held beyond its turn.
class FoundPackages {
public:
    // Up to this many packages found, only they are read.
    static constexpr std::size_t fewPackages = 500;

    // shown: the type of the packages searched. None when the registry's
    // search did not run to its end (its error is logged).
    static std::optional<FoundPackages> find(const registry::PackageRegistry& registry, const QString& pattern,
                                             const QRegularExpression& expression, registry::PackageFilter shown);

    // The packages of the type among those searched, whether found or not.
    registry::PackageStream read(registry::PackageFilter filter) const;
    // The record of a package that the search finds; null for one that it
    // does not find, or whose record does not load.
    const types::PackageProperties* found(const registry::StreamedPackage& package) const;

private:
    FoundPackages(const registry::PackageRegistry& registry, const QRegularExpression& expression,
                  bool everyPackage, std::optional<std::vector<int>> few);

    const registry::PackageRegistry& registry;
    QRegularExpression expression;
    // The pattern finds every text: nothing is matched.
    bool everyPackage;
    // The ids that the registry found, when they are few.
    std::optional<std::vector<int>> few;
};

} // namespace zentor::op

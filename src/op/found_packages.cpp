#include "op/found_packages.h"

#include <utility>

namespace zentor::op {

namespace {

// Whether the pattern finds every text: none, or the pattern of a search
// without one.
bool matchesEveryText(const QString& pattern)
{
    return pattern.isEmpty() || pattern == QLatin1String(".*");
}

} // namespace

std::optional<FoundPackages> FoundPackages::find(const registry::PackageRegistry& registry, const QString& pattern,
                                                 const QRegularExpression& expression, registry::PackageFilter shown)
{
    // The search without a pattern, which lists every package, matches no
    // text at all.
    if (matchesEveryText(pattern))
        return FoundPackages(registry, expression, true, std::nullopt);
    auto found = registry.searchPackageIds(expression, shown, fewPackages);
    if (!found)
        return std::nullopt;
    if (found->size() > fewPackages)
        return FoundPackages(registry, expression, false, std::nullopt);
    return FoundPackages(registry, expression, false, std::move(*found));
}

FoundPackages::FoundPackages(const registry::PackageRegistry& registry, const QRegularExpression& expression,
                             bool everyPackage, std::optional<std::vector<int>> few)
    : registry(registry), expression(expression), everyPackage(everyPackage), few(std::move(few))
{
}

registry::PackageStream FoundPackages::read(registry::PackageFilter filter) const
{
    return few ? registry.streamOf(*few, filter) : registry.stream(filter);
}

const types::PackageProperties* FoundPackages::found(const registry::StreamedPackage& package) const
{
    const types::PackageProperties* properties = package.loaded();
    return properties && (everyPackage || package.matches(expression)) ? properties : nullptr;
}

} // namespace zentor::op

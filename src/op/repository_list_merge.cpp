/*
 * Merges several repositories' package lists into one sorted list without duplicates, holding
 * (list, index) references rather than copies. The order comes from compareRepositoryPackages on
 * name, version and architecture, and equal entries are ordered by list and then index. The push
 * with the highest priority is picked alongside.
 */
#include "op/update_operation.h"
#include "resolve/repository_package_less.h"

#include <algorithm>
#include <tuple>

namespace zentor::op {

MergedLists mergeRepositoryLists(const std::vector<repocomm::RepositoryMetadata>& lists)
{
    std::vector<MergedPackage> packages;
    qsizetype total = 0;
    for (const repocomm::RepositoryMetadata& list : lists)
        total += list.packages.size();
    packages.reserve(static_cast<std::size_t>(total));
    // The list and index are stored as quint32 references into the input lists, which must outlive
    // the result.
    for (quint32 list = 0; list < lists.size(); ++list) {
        for (quint32 index = 0; index < quint32(lists[list].packages.size()); ++index)
            packages.push_back({list, index});
    }
    const auto compare = [&lists](const MergedPackage& a, const MergedPackage& b) {
        const repocomm::PackageList& left = lists[a.list].packages;
        const repocomm::PackageList& right = lists[b.list].packages;
        return resolve::compareRepositoryPackages(
            {left.name(a.index), left.version(a.index), left.architecture(a.index)},
            {right.name(b.index), right.version(b.index), right.architecture(b.index)});
    };
    // Equal packages keep the order they came in, so the first of them,
    // which an ordered set would keep, stays.
    std::sort(packages.begin(), packages.end(), [&compare](const MergedPackage& a, const MergedPackage& b) {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : std::tie(a.list, a.index) < std::tie(b.list, b.index);
    });
    // std::unique keeps the first of each run; the tie order makes that the earliest one, for
    // example (0,5) over (1,2).
    packages.erase(std::unique(packages.begin(), packages.end(),
                               [&compare](const MergedPackage& a, const MergedPackage& b) { return compare(a, b) == 0; }),
                   packages.end());

    // A push is chosen only with a priority above 0; the strict comparison keeps the earliest list
    // when priorities are equal.
    repocomm::PushInfo best{0, {}};
    for (const repocomm::RepositoryMetadata& list : lists) {
        if (list.push && list.push->priority > best.priority)
            best = *list.push;
    }
    return MergedLists{std::move(packages), std::move(best)};
}

} // namespace zentor::op

#include "resolve/repository_package_less.h"
#include "op/update_operation.h"

#include <set>

namespace zentor::op {

repocomm::RepositoryMetadata mergeRepositoryLists(std::vector<repocomm::RepositoryMetadata> lists)
{
    std::set<repocomm::RepositoryPackage, resolve::RepositoryPackageLess> packages;
    repocomm::PushInfo best{0, {}};
    for (repocomm::RepositoryMetadata& list : lists) {
        // An equal package already in the set stays; the new one is dropped.
        for (repocomm::RepositoryPackage& package : list.packages)
            packages.insert(std::move(package));
        if (list.push && list.push->priority > best.priority)
            best = std::move(*list.push);
    }
    repocomm::RepositoryMetadata merged{{}, std::move(best)};
    merged.packages.reserve(static_cast<int>(packages.size()));
    while (!packages.empty())
        merged.packages.push_back(std::move(packages.extract(packages.begin()).value()));
    return merged;
}

} // namespace zentor::op

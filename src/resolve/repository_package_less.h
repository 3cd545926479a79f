#pragma once

#include "types/repository_package.h"

namespace zentor::resolve {

// The order of the merged repository list: by name (case-sensitive), then by
// version, then by architecture. Two packages neither of which comes first
// are one entry, and the merge keeps the first it was given.
//
// Versions compare by their leading numbers (QVersionNumber: 1.0 before
// 1.0.0, 2.0 before 10.0), then by the rest of the text, so that 1.0.0 and
// 1.0.0-beta stay two versions; the release comes first.
struct RepositoryPackageLess {
    bool operator()(const repocomm::RepositoryPackage& a, const repocomm::RepositoryPackage& b) const;
};

} // namespace zentor::resolve

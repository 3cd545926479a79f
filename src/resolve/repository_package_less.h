#pragma once

#include "types/repository_package.h"

#include <QStringView>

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

// The same order over the three fields that decide it, for packages that are
// not at hand as records: negative when a comes first, positive when b
// does, 0 when they are one entry.
struct RepositoryOrderFields {
    QStringView name;
    QStringView version;
    QStringView architecture;
};
int compareRepositoryPackages(const RepositoryOrderFields& a, const RepositoryOrderFields& b);

// A 64-bit hash of what makes a package its entry in that order: the same for
// two packages that are one entry ("1.00" and "01.0" of one name and
// architecture among them), different for two that are not but by a chance
// of one in 2^64.
quint64 repositoryPackageKey(const RepositoryOrderFields& fields);

} // namespace zentor::resolve

#pragma once

#include "types/package_properties.h"

#include <QUrl>

namespace zentor::repocomm {

// One package that a repository offers: its properties followed by the
// location of its package file. A default record has no sizes.
struct RepositoryPackage : types::PackageProperties {
    QUrl url;
};

// Member by member, absent sizes included.
bool operator==(const RepositoryPackage& left, const RepositoryPackage& right);

} // namespace zentor::repocomm

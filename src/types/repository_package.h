#pragma once

#include "types/package_properties.h"

#include <QUrl>

#include <optional>

namespace zentor::repocomm {

// One package that a repository offers: its properties followed by the
// location of its package file. A default record has no sizes.
struct RepositoryPackage : types::PackageProperties {
    QUrl url;
};

// A number read from metadata as a size in bytes, fraction dropped; none for
// a number that is no count (negative, not finite, beyond 64 bits).
std::optional<quint64> sizeFromNumber(double number);

// Member by member, absent sizes included.
bool operator==(const RepositoryPackage& left, const RepositoryPackage& right);

} // namespace zentor::repocomm

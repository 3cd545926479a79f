#pragma once

#include "types/package_properties.h"

#include <QString>

#include <expected>
#include <optional>

namespace pkgverify {

// The repository entry a package was planned from, beside its name: the
// version and architecture its package file must hold.
struct PlannedPackage {
    QString version{};
    QString architecture{};

    bool operator==(const PlannedPackage&) const = default;
};

// Why the package file at the path, which holds `held`, is not the package
// planned: another name, version or architecture (a version of equal
// precedence, "1.0.0+build.7" for "1.0.0", is the same). Without a plan (a
// postponed run stored before plans were kept) the name alone counts.
// Nothing when the file holds the planned package.
//
// The signature vouches for the file, not for the repository entry that led
// to it: a file of another package would be registered under its own name,
// and an older version would replace what the plan upgrades.
std::optional<QString> plannedPackageMismatch(const QString& packagePath, const QString& plannedName,
                                              const std::optional<PlannedPackage>& planned,
                                              const zentor::types::PackageProperties& held);
// What the package file at the path holds, read only as far as its
// properties (a file kept from an earlier run is read again for it); why
// not, when it cannot be read that far ("The package file
// app_1.0.0_any.zentor cannot be read: …"), which is not the planned
// package either.
std::expected<zentor::types::PackageProperties, QString> heldProperties(const QString& packagePath);

} // namespace pkgverify

#pragma once

#include "registry/package_registry.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zentor::op {

// A file or link that an installed package holds where the package manager
// keeps files of its own (types::isOwnPlace): earlier versions let packages
// take such names, which a change of the registry would then remove or
// replace as its own.
struct PackageOnOwnName {
    QString package;
    // As it lies below its root's folder; below the root's key where that
    // folder cannot be found.
    QString path;
};

// The first such file of each installed package, in the registry's order.
// None where the registry cannot be read whole: what was read is not all.
std::vector<PackageOnOwnName> packagesOnOwnNames(const registry::PackageRegistry& registry,
                                                 const QString& installDir, const QLoggingCategory& category);

// Whether a package's file is one that is looked for: the file as the
// registry records it, and its path below its root's folder (none where
// that folder cannot be found).
using PackageFileTest = std::function<bool(const registry::InstalledFile& file, const std::optional<QString>& path)>;

// The first file of each installed package that the test picks, in the
// registry's order, named as packagesOnOwnNames names them. Nothing where the
// registry cannot be read whole (said in the category): what was read is
// not all.
std::optional<std::vector<PackageOnOwnName>> firstPackageFilesWhere(const registry::PackageRegistry& registry,
                                                                    const QString& installDir,
                                                                    const QLoggingCategory& category,
                                                                    const PackageFileTest& picks);

} // namespace zentor::op

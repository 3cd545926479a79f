#pragma once

#include "registry/package_registry.h"

#include <QLoggingCategory>
#include <QString>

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

} // namespace zentor::op

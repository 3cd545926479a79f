#pragma once

#include "registry/package_registry.h"

#include <QString>
#include <QStringList>

// What a registry holds, as texts to compare.
namespace zentor::testing {

// Every offered package as "name version architecture file", where file is
// the last segment of its download URL; sorted.
QStringList offeredPackageEntries(const registry::PackageRegistry& registry);

// The stored push record as "priority: names", names sorted ("0: " for a
// push of nothing); several priority rows are joined with ",".
QString storedPushRecord(const registry::PackageRegistry& registry);

} // namespace zentor::testing

#pragma once

#include "registry/installed_package.h"
#include "types/package_properties.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// How the query commands put package records into table rows.
namespace zentor::op {

// Per dependency its name, or "name operator version" when it has a constraint.
QStringList dependencyTexts(const QVector<types::PackageDependency>& dependencies);
// The dependency names in order, without constraints.
QStringList dependencyNames(const QVector<types::PackageDependency>& dependencies);
// Per file "<root directory key>/<sub-path>", in the record's order.
QStringList installedFileTexts(const std::vector<registry::InstalledFile>& files);
// The title of the locale whose name sorts first; empty without any title.
QString firstTitle(const types::PackageProperties& properties);

} // namespace zentor::op

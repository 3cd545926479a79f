#pragma once

#include "registry/package_filter.h"
#include "registry/package_rows.h"
#include "sql/native_rows.h"
#include "types/package_properties.h"

#include <QString>
#include <QUrl>

#include <optional>

// How the reads of many package records (snapshots and streams) turn the
// registry's rows into records, as the one-by-one loads do.
namespace zentor::registry {

// Parses the homepages of a read. The packages of one maker share theirs
// often, and parsing a URL again costs more than the rest of the record.
class Homepages {
public:
    QUrl parse(const QString& text);

private:
    std::optional<QString> last;
    QUrl url;
};

// The record of a "packages" row, without its dependencies and texts.
types::PackageProperties propertiesFromRow(const PackageRow& row, Homepages& homepages);
types::PackageDependency dependencyFromRow(const DependencyRow& row);
// A column that may be NULL.
std::optional<QString> optionalText(const dovrel4::repo::NativeRow& row, int column);

// A package's record as a read of many packages finds it, whether it loads
// or not.
struct PackageRecord {
    int id = 0;
    QString type;
    // As far as it was read; it loads only with exactly one titles row and
    // one descriptions row.
    types::PackageProperties properties;
    int titleRows = 0;
    int descriptionRows = 0;

    bool is(PackageFilter filter) const;
    // The record that the registry's loadPackage gives; null where it gives
    // nothing.
    const types::PackageProperties* loaded() const;
};

} // namespace zentor::registry

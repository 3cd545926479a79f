#pragma once

#include "registry/installed_package.h"
#include "types/names.h"
#include "types/repository_package.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

namespace zentor::registry {
class PackageRegistry;
class PackageSnapshot;
}

namespace zentor::resolve {

// The records of one name that an install takes: the installed one where the
// name is installed, else the newest offered one. The calculation plans from
// them, and show walks through them, so that both name the same packages.
struct InstallRecords {
    // What keeps the records of the name from being the registry's whole
    // answer: a second installed record, or one that loads neither as
    // installed nor as offered. The calculation refuses such a registry;
    // show passes the record over.
    enum class Flaw { None, SecondInstallation, RecordThatDoesNotLoad };

    // The first installed record.
    std::optional<registry::InstalledPackage> installed;
    // Among the records that are not installed, the newest version as the
    // download ranks them (registry::isNewerVersion); the first of equal ones.
    // Only a version that the package check accepts counts: a file of
    // another would be refused once it is downloaded.
    std::optional<repocomm::RepositoryPackage> newestOffered;
    // The offered versions that the package check refuses, in the order of
    // the ids: a list read before update left such entries out stores them.
    QStringList refusedVersions;
    // The first flaw met, in the order of the ids.
    Flaw flaw = Flaw::None;

    // The record whose dependencies install brings: an installed package
    // keeps those of its installed version, not those of a newer offered
    // one. Null when the name has neither.
    const types::PackageProperties* followed() const;
};

// From the records of one name among those the snapshot read with their
// installations and offers.
InstallRecords installRecords(const registry::PackageSnapshot& packages, const std::vector<int>& ids);

// Why an offered version of the package cannot be installed.
QString refusedVersionText(const QString& name, const QString& version);

// Why the offers of the names cannot be installed: for each name, one text
// per offered version that the package check refuses.
QStringList refusedOffersOf(const registry::PackageRegistry& registry, const QVector<PackageName>& names);

} // namespace zentor::resolve

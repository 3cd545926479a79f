#pragma once

#include "registry/installed_package.h"
#include "types/package_properties.h"
#include "types/repository_package.h"

#include <QString>

#include <vector>

// Package records to fill scratch registries with.
namespace zentor::testing {

// Name, version, architecture "any", an English title and description.
types::PackageProperties sampleProperties(const QString& name, const QString& version = "1.0.0");

// Installed now (to the second), manually, with one file and one link.
registry::InstalledPackage sampleInstalledPackage(const QString& name,
                                                  const QString& version = "1.0.0");

// Offered at "https://repo.example/<name>-<version>.zentor", with both sizes.
repocomm::RepositoryPackage sampleRepositoryPackage(const QString& name,
                                                    const QString& version = "1.0.0");

// count offered packages "<prefix>-<n>", each with two titles, two
// descriptions and three dependencies: the shape of a real repository list.
std::vector<repocomm::RepositoryPackage> repositoryPackageList(int count,
                                                               const QString& prefix = "pkg");

} // namespace zentor::testing

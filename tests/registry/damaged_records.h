#pragma once

#include "registry/package_registry.h"
#include "registry_test.h"

#include <QString>

#include <map>
#include <vector>

namespace zentor::testing {

// A registry of sound and damaged records, several of one name, with
// dependencies that cross between installed and offered packages: what the
// reads of many packages must answer for as the one-by-one loads do. Each
// package's id by what it is:
//   "installed tool" (titled in two locales), "installed app", "installed
//   twice" (two installation records), "installed with a foreign file";
//   "offered tool", "offered newer tool" (lists lib twice), "offered lib"
//   (described in two locales), "two titles" (two titles records), "no
//   description" (no descriptions record), "relabelled" (a later English
//   title "Renamed"), "unlocated" (no offer record), "installed offer" (an
//   offered package with an installation record).
class DamagedRecordsTest : public RegistryTest {
protected:
    DamagedRecordsTest();

    int install(const registry::InstalledPackage& package);
    // Ascending.
    std::vector<int> allIds() const;

    std::map<QString, int> ids;
};

} // namespace zentor::testing

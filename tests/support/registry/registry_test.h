#pragma once

#include "registry/package_registry.h"
#include "scratch_database.h"
#include "scratch_registry.h"

#include <gtest/gtest.h>

namespace zentor::testing {

// A test with a new registry of its own and a raw connection to its file.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : registry(scratch.create()), db(scratch.raw()) {}

    ScratchRegistry scratch;
    registry::PackageRegistry registry;
    ScratchDatabase db;
};

} // namespace zentor::testing

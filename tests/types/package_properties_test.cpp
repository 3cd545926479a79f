/*
 * Checks that an absent package size stays distinct from a size of zero through default building,
 * copying, moving and equality, and that a default dependency accepts any version.
 */
#include "types/package_properties.h"

#include <gtest/gtest.h>

namespace zentor::types {
namespace {

TEST(PackageProperties, DefaultHasNeitherSize)
{
    const PackageProperties properties;
    EXPECT_FALSE(properties.downloadSize.has_value());
    EXPECT_FALSE(properties.installedSize.has_value());
    EXPECT_TRUE(properties.homepage.isEmpty());
}

// Equality compares the optional sizes, so a size of 0 and no size at all must stay unequal after
// a copy or a move.
TEST(PackageProperties, CopyAndMoveKeepAnAbsentSizeDistinctFromZero)
{
    PackageProperties source;
    source.name = "foo";
    source.installedSize = 0;

    const PackageProperties copy = source;
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.installedSize, std::optional<quint64>(0));
    EXPECT_FALSE(copy.downloadSize.has_value());

    PackageProperties moved = std::move(source);
    EXPECT_EQ(moved.installedSize, std::optional<quint64>(0));
    EXPECT_FALSE(moved.downloadSize.has_value());

    PackageProperties absent = copy;
    absent.installedSize.reset();
    EXPECT_NE(absent, copy);
}

// A default QString is null, so this default must set the version to an empty, non-null string on
// purpose.
TEST(PackageDependency, DefaultIsAnyVersionWithAnEmptyNonNullVersion)
{
    const PackageDependency dependency;
    EXPECT_EQ(dependency.op, DependencyOperator::Any);
    EXPECT_TRUE(dependency.version.isEmpty());
    EXPECT_FALSE(dependency.version.isNull());
}

} // namespace
} // namespace zentor::types

/*
 * Tests dependentsFirst, which orders packages for removal so that each comes before the installed
 * packages it depends on. The fixture registers installed packages whose dependencies accept any
 * version. order turns names into PackageName values and back, so results compare as plain string
 * lists.
 */
#include "resolve/removal_order.h"

#include "qt_printers.h"
#include "registry_fill.h"
#include "registry_test.h"

#include <gtest/gtest.h>

namespace zentor::resolve {
namespace {

class RemovalOrderTest : public zentor::testing::RegistryTest {
protected:
    // An installed package that depends on the others named.
    void install(const QString& name, const QStringList& dependencies = {})
    {
        registry::InstalledPackage package = zentor::testing::sampleInstalledPackage(name);
        for (const QString& dependency : dependencies)
            package.properties.dependencies.append({dependency, types::DependencyOperator::Any, {}});
        ASSERT_TRUE(registry.registerInstalledPackage(package));
    }

    QStringList order(const QStringList& names) const
    {
        QVector<PackageName> packages;
        for (const QString& name : names)
            packages.append(PackageName(name));
        QStringList ordered;
        for (const PackageName& name : dependentsFirst(registry, packages))
            ordered.append(name);
        return ordered;
    }
};

TEST_F(RemovalOrderTest, PutsEveryPackageBeforeWhatItDependsOn)
{
    install("lib");
    install("app", {"lib", "other"});
    install("plugin", {"app"});
    install("tool");
    // app needs lib and the uninstalled other, and plugin needs app, so the chain comes out
    // plugin, app, lib. A dependency that is not installed does not stop the ordering.
    EXPECT_EQ(order({"lib", "app", "tool", "plugin"}), (QStringList{"tool", "plugin", "app", "lib"}));
    // Nothing to reorder: the order given.
    EXPECT_EQ(order({"tool", "lib"}), (QStringList{"tool", "lib"}));
    EXPECT_EQ(order({"plugin", "app", "lib"}), (QStringList{"plugin", "app", "lib"}));
}

TEST_F(RemovalOrderTest, BreaksACycleAtItsFirstPackage)
{
    install("a", {"b"});
    install("b", {"a"});
    install("c", {"a"});
    // a and b need each other and c needs a. c, which nothing given needs, goes first, and the
    // cycle comes out starting from a, the earlier of its two members in the input.
    EXPECT_EQ(order({"a", "b", "c"}), (QStringList{"c", "a", "b"}));
}

} // namespace
} // namespace zentor::resolve

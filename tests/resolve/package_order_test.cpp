/*
 * Tests two orderings of package names over a registry: dependentsFirst, over installed packages,
 * puts each package before what it depends on, and dependenciesFirst, over offered packages, puts
 * each after what it depends on. The fixture registers sample packages with unconstrained
 * dependencies, then runs either ordering function and turns the result back into plain strings.
 */
#include "resolve/package_order.h"

#include "qt_printers.h"
#include "registry_fill.h"
#include "registry_test.h"

#include <gtest/gtest.h>

namespace zentor::resolve {
namespace {

class PackageOrderTest : public zentor::testing::RegistryTest {
protected:
    // An installed package that depends on the others named.
    void install(const QString& name, const QStringList& dependencies = {})
    {
        registry::InstalledPackage package = zentor::testing::sampleInstalledPackage(name);
        for (const QString& dependency : dependencies)
            package.properties.dependencies.append({dependency, types::DependencyOperator::Any, {}});
        // An ASSERT in a void helper ends only the helper, not the test, though a failed
        // registration still marks the test failed.
        ASSERT_TRUE(registry.registerInstalledPackage(package));
    }

    // An offered package that depends on the others named.
    void offer(const QString& name, const QString& version, const QStringList& dependencies = {})
    {
        repocomm::RepositoryPackage package = zentor::testing::sampleRepositoryPackage(name, version);
        for (const QString& dependency : dependencies)
            package.dependencies.append({dependency, types::DependencyOperator::Any, {}});
        ASSERT_TRUE(registry.registerRepositoryPackages({package}));
    }

    using Order = QVector<PackageName> (*)(const registry::PackageRegistry&, const QVector<PackageName>&);

    QStringList order(const QStringList& names, Order orderOf = dependentsFirst) const
    {
        QVector<PackageName> packages;
        for (const QString& name : names)
            packages.append(PackageName(name));
        QStringList ordered;
        for (const PackageName& name : orderOf(registry, packages))
            ordered.append(name);
        return ordered;
    }
};

TEST_F(PackageOrderTest, PutsEveryPackageBeforeWhatItDependsOn)
{
    install("lib");
    install("app", {"lib", "other"});
    install("plugin", {"app"});
    install("tool");
    // plugin precedes app, which precedes lib; app's dependency "other" is not among the names and
    // does not appear in the result.
    EXPECT_EQ(order({"lib", "app", "tool", "plugin"}), (QStringList{"tool", "plugin", "app", "lib"}));
    // Nothing to reorder: the order given.
    EXPECT_EQ(order({"tool", "lib"}), (QStringList{"tool", "lib"}));
    EXPECT_EQ(order({"plugin", "app", "lib"}), (QStringList{"plugin", "app", "lib"}));
}

TEST_F(PackageOrderTest, BreaksACycleAtItsFirstPackage)
{
    install("a", {"b"});
    install("b", {"a"});
    install("c", {"a"});
    // a and b depend on each other and c on a, so c comes first; the cycle is cut at a, the first
    // of the pair in the input, which then precedes b.
    EXPECT_EQ(order({"a", "b", "c"}), (QStringList{"c", "a", "b"}));
}

// What the newest offer of each name depends on decides; a name nobody
// offers keeps its place.
TEST_F(PackageOrderTest, InstallsEveryPackageAfterWhatItDependsOn)
{
    offer("app", "1.0.0", {"lib"});
    offer("app", "2.0.0", {"lib", "codec"});
    offer("lib", "1.0.0");
    offer("codec", "1.0.0", {"lib"});
    // app's 2.0.0 offer decides, so codec comes before app and lib before codec; "unknown" is
    // offered by nobody and stays last, where it was given.
    EXPECT_EQ(order({"app", "codec", "lib", "unknown"}, dependenciesFirst),
              (QStringList{"lib", "codec", "app", "unknown"}));
    EXPECT_EQ(order({"unknown", "lib"}, dependenciesFirst), (QStringList{"unknown", "lib"}));
}

} // namespace
} // namespace zentor::resolve

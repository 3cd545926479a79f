/*
 * Creates a registry file in the fixture's directory and fills it with packages for query tests.
 * Two are installed: foobar 1.0.0 with two dependencies, and alpha 2.0.0 with German text and an
 * installed size. Five are offered: foobar in 1.1.0 and 1.0.0, lib-a and lib-b needing each other,
 * and gamma needing missing-lib. Sample packages provide every field the code does not set.
 */
#include "query_registry.h"

#include "registry/package_registry.h"
#include "registry_fill.h"

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

// lib-a at any version, lib-b at version "2" or later.
const QVector<types::PackageDependency> foobarNeeds{
    {"lib-a", types::DependencyOperator::Any, ""},
    {"lib-b", types::DependencyOperator::GreaterOrEqual, "2"},
};

// Gives every offered package an English title "<name> tool" and an en-US description.
repocomm::RepositoryPackage offered(const QString& name, const QString& version,
                                    const QVector<types::PackageDependency>& dependencies)
{
    repocomm::RepositoryPackage package = testing::sampleRepositoryPackage(name, version);
    package.titles = {{"en", name + " tool"}};
    package.descriptions = {{"en-US", "Offered " + name + "."}};
    package.dependencies = dependencies;
    return package;
}

} // namespace

QueryRegistry::QueryRegistry()
{
    auto created = registry::PackageRegistry::create(directory.filePath("zentor.registry"), "win32-release-amd64");
    EXPECT_TRUE(created);
    // A failed creation fails the test and leaves the registry without packages.
    if (!created)
        return;

    registry::InstalledPackage foobar = testing::sampleInstalledPackage("foobar", "1.0.0");
    foobar.properties.titles = {{"en", "Foo Bar tool"}};
    foobar.properties.descriptions = {{"en-US", "Finds things."}};
    foobar.properties.dependencies = foobarNeeds;
    EXPECT_TRUE(created->registerInstalledPackage(foobar));

    registry::InstalledPackage alpha = testing::sampleInstalledPackage("alpha", "2.0.0");
    alpha.properties.titles = {{"en", "Alpha"}, {"de-DE", "Alfa"}};
    alpha.properties.descriptions = {{"de-DE", "Enthält Foo."}};
    alpha.installedSize = 100;
    EXPECT_TRUE(created->registerInstalledPackage(alpha));

    // Gamma needs a package that nothing offers, and it has no descriptions, download size or
    // installed size.
    repocomm::RepositoryPackage gamma = offered("gamma", "3.0.0", {{"missing-lib", types::DependencyOperator::Any, ""}});
    gamma.descriptions.clear();
    gamma.downloadSize.reset();
    gamma.installedSize.reset();
    EXPECT_TRUE(created->registerRepositoryPackages({
        offered("foobar", "1.1.0", foobarNeeds),
        offered("foobar", "1.0.0", foobarNeeds),
        offered("lib-a", "1.0.0", {{"lib-b", types::DependencyOperator::Any, ""}}),
        offered("lib-b", "2.0.0", {{"lib-a", types::DependencyOperator::Any, ""}}),
        gamma,
    }));
}

} // namespace zentor::support

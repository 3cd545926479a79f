/*
 * Prepares the postponement fixture and counts what the registry keeps of a postponed run. SetUp
 * installs app 1.0.0, publishes 2.0.0 and starts a holder on the installed file; storedRows opens
 * the registry afresh on each call, so it sees what a finished run committed.
 */
#include "package_postponement.h"

#include "op/postponed_records.h"
#include "registry/package_registry.h"

namespace zentor::support {

void PackagePostponement::SetUp()
{
    PackageCommands::SetUp();
    // The base SetUp may skip the test; nothing is published then.
    if (IsSkipped())
        return;
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
    // The holder keeps app.txt in use, so an upgrade finds it locked.
    holder = std::make_unique<test::FileHolder>(installPath("app/app.txt"), toolFolder() + "/restarted");
    ASSERT_TRUE(holder->isHolding());
}

int PackagePostponement::storedRows(const QString& table) const
{
    auto registry = registry::PackageRegistry::open(installation.installDir() + "/zentor.registry");
    EXPECT_TRUE(registry);
    if (table == "postponed_pkg_operations")
        return int(registry->postponedPkgOperationsTable().select(dovrel4::repo::GenericSpecification{}).size());
    if (table == "postponed_pkg_to_install")
        return int(registry->postponedPkgToInstallTable().select(dovrel4::repo::GenericSpecification{}).size());
    // Any other name counts postponed_pkg_to_uninstall.
    return int(registry->postponedPkgToUninstallTable().select(dovrel4::repo::GenericSpecification{}).size());
}

} // namespace zentor::support

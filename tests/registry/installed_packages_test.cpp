/*
 * Tests how the package registry registers, loads, deletes and changes the reason of installed
 * packages, using the database behind the RegistryTest fixture's db and registry members. Each
 * test writes through registry, then checks either raw rows through db or what the registry's
 * loads return. rowsInPackageTables sums the rows of every table a package writes to, so a test
 * can show that a refused registration, a failed one or a delete leaves nothing behind. Several
 * tests plant damaged rows, or SQL triggers that abort inserts or deletes, to drive the registry's
 * error paths.
 */
#include "registry/package_registry.h"

#include "message_capture.h"
#include "registry_fill.h"
#include "registry_test.h"

#include <gtest/gtest.h>

using namespace zentor::registry;
using zentor::types::DependencyOperator;
using zentor::types::DirectoryKey;
using zentor::types::InstallEventSource;
using zentor::testing::sampleInstalledPackage;
using zentor::testing::sampleProperties;

namespace {

// The tables rowsInPackageTables sums; a table missing here would let leftover rows pass the
// all-or-nothing checks unnoticed.
const char* const packageTables[] = {
    "packages", "installed_info", "repository_info", "dependencies", "titles",
    "localized_titles", "descriptions", "localized_descriptions", "files",
};

class InstalledPackagesTest : public zentor::testing::RegistryTest {
protected:
    // Adds db.count for each table, so 0 means no package table holds any row at all.
    int rowsInPackageTables() const
    {
        int rows = 0;
        for (const char* table : packageTables)
            rows += db.count(table);
        return rows;
    }

    // Returns the new id by dereferencing the result unchecked, so tests call it only where
    // registration is expected to succeed.
    int registerSample(const QString& name) { return *registry.registerInstalledPackage(sampleInstalledPackage(name)); }
};

} // namespace

TEST_F(InstalledPackagesTest, RefusesPackagesWithoutNameOrVersion)
{
    // An empty name is reported even when the version is also empty, as the first case shows.
    const std::pair<zentor::types::PackageProperties, const char*> cases[] = {
        {sampleProperties("", ""), "Package name is empty"},
        {sampleProperties("", "1.0"), "Package name is empty"},
        {sampleProperties("zlib", ""), "Package version is empty"},
    };
    for (const auto& [properties, message] : cases) {
        // The sample supplies files and a reason, so only the swapped-in properties can make
        // registration fail.
        InstalledPackage package = sampleInstalledPackage("x");
        package.properties = properties;
        const auto registered = registry.registerInstalledPackage(package);
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error().code, err::ErrorCode::InvalidPackage);
        EXPECT_EQ(registered.error().message, message);
        // validatePackage gives the same message as registration, as an optional that is set when
        // the properties are refused.
        EXPECT_EQ(validatePackage(properties)->message, message);
    }
    // Names and versions of only spaces pass: only empty strings are refused.
    EXPECT_FALSE(validatePackage(sampleProperties(" ", " ")));
    EXPECT_EQ(rowsInPackageTables(), 0);
}

TEST_F(InstalledPackagesTest, InstalledPackageRoundTrips)
{
    // Sizes past 32 bits (3·2^30 and 2^32+5) would not survive a narrower column, and two locales
    // per text make the localized tables take part.
    InstalledPackage package = sampleInstalledPackage("suite");
    package.properties.titles = {{"en", "Suite"}, {"de-DE", "Paket"}};
    package.properties.descriptions = {{"en", "All of it"}, {"fr", "Tout"}};
    package.properties.homepage = QUrl("https://example.org/suite?x=1");
    package.properties.license = "MIT";
    package.properties.installedSize = 3ULL << 30;
    package.properties.downloadSize = (1ULL << 32) + 5;
    package.properties.dependencies = {{"runtime", DependencyOperator::GreaterOrEqual, "1.2"},
                                       {"drivers", DependencyOperator::Any, ""}};
    package.installedReason = InstallEventSource::RepositoryPush;
    package.installedSize = 5LL << 30;
    package.files.push_back({"metadata/device.devicemetadata-ms", DirectoryKey::WindowsDevicesMetadata, false});

    const auto id = registry.registerInstalledPackage(package);
    ASSERT_TRUE(id) << id.error().message.toStdString();
    const std::optional<InstalledPackage> loaded = registry.loadInstalledPackage(*id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, package);
    // The declared size (3·2^30) and the installed size (5·2^30) are kept apart; distinct values
    // show that neither overwrites the other.
    EXPECT_EQ(loaded->properties.installedSize, std::optional<quint64>(3ULL << 30));
    EXPECT_EQ(loaded->installedSize, 5LL << 30);
}

TEST_F(InstalledPackagesTest, AbsentSizesAndUnconstrainedVersionsStayAbsent)
{
    zentor::types::PackageProperties properties = sampleProperties("bare");
    properties.titles.clear();
    properties.descriptions.clear();
    // Under Any the given version "9.9" is not kept: both constraint columns are written as NULL.
    properties.dependencies = {{"runtime", DependencyOperator::Any, "9.9"}};
    InstalledPackage package = sampleInstalledPackage("bare");
    package.properties = properties;

    const int id = *registry.registerInstalledPackage(package);
    // Absent sizes are stored as -1; joining both columns checks them in one query.
    EXPECT_EQ(db.scalar("SELECT install_size || ',' || download_size FROM packages;")->toString(), "-1,-1");
    // Even with no texts, one base titles row and one descriptions row are written, which loading
    // needs.
    EXPECT_EQ(db.count("titles"), 1);
    EXPECT_EQ(db.count("descriptions"), 1);
    EXPECT_EQ(db.count("localized_titles") + db.count("localized_descriptions"), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dependencies WHERE constraint_operator IS NULL "
                        "AND constraint_version IS NULL;")->toInt(), 1);

    // Loading turns -1 back into empty optionals and the empty base records into empty maps.
    const auto loaded = registry.loadPackage(id);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->installedSize.has_value());
    EXPECT_FALSE(loaded->downloadSize.has_value());
    EXPECT_TRUE(loaded->titles.isEmpty());
    EXPECT_TRUE(loaded->descriptions.isEmpty());
    ASSERT_EQ(loaded->dependencies.size(), 1);
    EXPECT_EQ(loaded->dependencies[0].op, DependencyOperator::Any);
    EXPECT_EQ(loaded->dependencies[0].version, "");
}

TEST_F(InstalledPackagesTest, InconsistentRowsLoadAsNothingOrAreSkipped)
{
    const int id = registerSample("damaged");
    db.exec(QStringLiteral("INSERT INTO files (package_id, root_directory_key, subpath) "
                           "VALUES (%1, 'Nowhere', 'lost');").arg(id));
    db.exec(QStringLiteral("UPDATE installed_info SET installed_reason = 'Bogus';"));
    db.exec(QStringLiteral("INSERT INTO dependencies (package_id, dependency_name, constraint_operator, "
                           "constraint_version) VALUES (%1, 'odd', '~=', NULL);").arg(id));

    MessageCapture log;
    const auto loaded = registry.loadInstalledPackage(id);
    ASSERT_TRUE(loaded);
    // An unknown reason string loads as ManualInstallation.
    EXPECT_EQ(loaded->installedReason, InstallEventSource::ManualInstallation);
    EXPECT_EQ(loaded->files.size(), 2u);
    // The unknown directory key is logged as critical with the package name, yet the load still
    // succeeds.
    EXPECT_TRUE(log.contains(QtCriticalMsg, "DB contains invalid directory key \"Nowhere\" for package \"damaged\""));
    ASSERT_EQ(loaded->properties.dependencies.size(), 1);
    // The unknown operator "~=" loads as Equal and the NULL version as an empty string.
    EXPECT_EQ(loaded->properties.dependencies[0].op, DependencyOperator::Equal);
    EXPECT_EQ(loaded->properties.dependencies[0].version, "");

    // A second titles row makes both loads return nothing; so does having no titles row, as does
    // an unknown id.
    db.exec(QStringLiteral("INSERT INTO titles (package_id) VALUES (%1);").arg(id));
    EXPECT_FALSE(registry.loadPackage(id));
    EXPECT_FALSE(registry.loadInstalledPackage(id));
    db.exec("DELETE FROM titles;");
    EXPECT_FALSE(registry.loadPackage(id));
    EXPECT_FALSE(registry.loadPackage(id + 100));
}

TEST_F(InstalledPackagesTest, FailedRowsLeaveNothingOfThePackage)
{
    // Each trigger aborts a different stage, named by the expected message. The files trigger
    // fires only for link entries, so that case relies on the sample having one.
    const std::pair<const char*, const char*> failures[] = {
        {"CREATE TRIGGER refuse BEFORE INSERT ON installed_info BEGIN SELECT RAISE(ABORT, 'no'); END;",
         "Failed to register package broken"},
        {"CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.is_link = 1 "
         "BEGIN SELECT RAISE(ABORT, 'no'); END;",
         "Failed to register files for broken"},
        {"CREATE TRIGGER refuse BEFORE INSERT ON localized_titles BEGIN SELECT RAISE(ABORT, 'no'); END;",
         "Failed to register titles for broken"},
    };
    for (const auto& [trigger, message] : failures) {
        SCOPED_TRACE(message);
        db.exec(trigger);
        const auto registered = registry.registerInstalledPackage(sampleInstalledPackage("broken"));
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error().code, err::ErrorCode::SqlError);
        EXPECT_EQ(registered.error().message, message);
        // Rows written by stages that had already succeeded are gone too, so a failed registration
        // is undone as a whole.
        EXPECT_EQ(rowsInPackageTables(), 0);
        // Dropped so that the next case can create a trigger with the same name.
        db.exec("DROP TRIGGER refuse;");
    }
}

TEST_F(InstalledPackagesTest, RegistrationNeverCommitsTheCallersTransaction)
{
    {
        // An outer transaction is open while the registry is called.
        dovrel4::util::TransactionGuard outer = registry.beginTransaction();
        ASSERT_TRUE(outer.isActive());
        registry.settingsTable().insert({{"LoggingRules", "x"}});
        // Registration is refused while the caller's transaction is open.
        EXPECT_FALSE(registry.registerInstalledPackage(sampleInstalledPackage("inner")));
        // deletePackage returns an error here; nullopt would mean success.
        EXPECT_TRUE(registry.deletePackage(1).has_value());
    }
    // The guard went out of scope uncommitted, so the settings insert was rolled back, showing
    // that the calls above did not commit it.
    EXPECT_EQ(db.count("settings"), 0);
    EXPECT_EQ(rowsInPackageTables(), 0);
}

TEST_F(InstalledPackagesTest, DeleteRemovesEveryRowOfThePackage)
{
    const int kept = registerSample("kept");
    const std::optional<InstalledPackage> keptBefore = registry.loadInstalledPackage(kept);
    const int rowsOfKept = rowsInPackageTables();
    const int gone = registerSample("gone");
    // A row in a table outside packageTables, tied to the package, which delete must also remove.
    db.exec(QStringLiteral("INSERT INTO debug_message_actions (package_id, text) VALUES (%1, 'hi');").arg(gone));
    ASSERT_GT(rowsInPackageTables(), rowsOfKept);

    // deletePackage returns nullopt on success, and also for an id that does not exist, as the
    // next line shows.
    EXPECT_FALSE(registry.deletePackage(gone));
    EXPECT_FALSE(registry.deletePackage(gone + 100));
    EXPECT_EQ(rowsInPackageTables(), rowsOfKept);
    EXPECT_EQ(db.count("debug_message_actions"), 0);
    EXPECT_EQ(registry.loadInstalledPackage(kept), keptBefore);

    // With the delete aborted, an error comes back and the package loads exactly as before.
    db.exec("CREATE TRIGGER refuse BEFORE DELETE ON packages BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const std::optional<err::Error> failed = registry.deletePackage(kept);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, err::ErrorCode::SqlError);
    EXPECT_EQ(registry.loadInstalledPackage(kept), keptBefore);
}

TEST_F(InstalledPackagesTest, FindsInstalledPackagesByReason)
{
    InstalledPackage dependency = sampleInstalledPackage("dep");
    dependency.installedReason = InstallEventSource::DependencyInstallation;
    const int dependencyId = *registry.registerInstalledPackage(dependency);
    registerSample("manual");
    // Only the package registered with DependencyInstallation matches; the sample's own reason is
    // not it.
    EXPECT_EQ(registry.findInstalledPackageIdsByReason(InstallEventSource::DependencyInstallation),
              std::vector<int>{dependencyId});
    EXPECT_TRUE(registry.findInstalledPackageIdsByReason(InstallEventSource::RepositoryPush).empty());
}

TEST_F(InstalledPackagesTest, RecordsANewReasonOfAnInstalledPackageOnly)
{
    InstalledPackage pushed = sampleInstalledPackage("pushed");
    pushed.installedReason = InstallEventSource::RepositoryPush;
    const int pushedId = *registry.registerInstalledPackage(pushed);

    {
        // Not committed: the reason stays.
        const dovrel4::util::TransactionGuard abandoned = registry.beginTransaction();
        // The change is written inside the given guard, so destroying the guard uncommitted
        // discards it.
        EXPECT_EQ(registry.setInstalledReason(pushedId, InstallEventSource::ManualInstallation, abandoned),
                  std::nullopt);
    }
    EXPECT_EQ(registry.findInstalledPackageIdsByReason(InstallEventSource::RepositoryPush), std::vector<int>{pushedId});

    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    EXPECT_EQ(registry.setInstalledReason(pushedId, InstallEventSource::ManualInstallation, transaction), std::nullopt);
    // An unknown id gives SqlError without spoiling the transaction: the commit below still
    // succeeds and keeps the first change.
    const std::optional<err::Error> unknown =
        registry.setInstalledReason(pushedId + 1, InstallEventSource::ManualInstallation, transaction);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code, err::ErrorCode::SqlError);
    ASSERT_TRUE(transaction.commit());
    EXPECT_TRUE(registry.findInstalledPackageIdsByReason(InstallEventSource::RepositoryPush).empty());
    const std::optional<InstalledPackage> loaded = registry.loadInstalledPackage(pushedId);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->installedReason, InstallEventSource::ManualInstallation);
    // Changing the reason leaves the package's files as they were.
    EXPECT_EQ(loaded->files, pushed.files);
}

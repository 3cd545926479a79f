/*
 * Tests the registry schema through a RegistryTest fixture whose db member runs raw SQL and counts
 * rows. Deleting a package through packagesTable must take the rows of every table in
 * packageChildTables with it. Column defaults and a uniqueness rule are checked by direct inserts.
 * PackageRow, DependencyRow and LocalizedDescriptionRow are checked against their tables through
 * the table and columnMap helpers.
 */
#include "registry/package_registry.h"
#include "registry/package_rows.h"

#include "registry_test.h"

#include <gtest/gtest.h>

using namespace zentor::registry;
using dovrel4::repo::Comparison;
using dovrel4::repo::Condition;
using dovrel4::repo::GenericSpecification;

namespace {

using RegistrySchemaTest = zentor::testing::RegistryTest;

// Every table whose rows hang off a package, directly or through a title or description. The
// deletion test expects each to keep exactly one row, that of the package not deleted.
const char* const packageChildTables[] = {
    "installed_info", "repository_info", "dependencies", "titles", "localized_titles",
    "descriptions", "localized_descriptions", "files", "win_startmenu_shortcut_actions",
    "win_desktop_shortcut_actions", "win_driver_actions", "win_service_actions",
    "win_registry_actions", "win_set_event_actions", "mac_service_actions",
    "mac_package_actions", "run_executable_actions", "debug_message_actions",
    "special_directory_actions",
};

} // namespace

TEST_F(RegistrySchemaTest, DeletingAPackageRemovesEveryRowThatRefersToIt)
{
    // One row of every table that refers to a package, for packages 1 and 2.
    const char* const rowsOfPackage[] = {
        "INSERT INTO packages VALUES (%1, 'installed', 'any', NULL, NULL, 'p%1', '1.0', 1, 1);",
        "INSERT INTO installed_info VALUES (%1, %1, 'd', 'r', 1);",
        "INSERT INTO repository_info VALUES (%1, %1, 'l', 1);",
        "INSERT INTO dependencies VALUES (%1, %1, 'n', NULL, NULL);",
        "INSERT INTO titles VALUES (%1, %1);",
        "INSERT INTO localized_titles (title_id) VALUES (%1);",
        "INSERT INTO descriptions VALUES (%1, %1);",
        "INSERT INTO localized_descriptions (description_id) VALUES (%1);",
        "INSERT INTO files (package_id, root_directory_key, subpath) VALUES (%1, 'InstallDirectory', 'a');",
        "INSERT INTO win_startmenu_shortcut_actions (package_id, target) VALUES (%1, 't');",
        "INSERT INTO win_desktop_shortcut_actions (package_id, target) VALUES (%1, 't');",
        "INSERT INTO win_driver_actions (package_id, inf) VALUES (%1, 'i');",
        "INSERT INTO win_service_actions (package_id, target, name) VALUES (%1, 't', 'n');",
        "INSERT INTO win_registry_actions (package_id, entry, key, value, type) VALUES (%1, 'e', 'k', 'v', 't');",
        "INSERT INTO win_set_event_actions (package_id, name) VALUES (%1, 'n');",
        "INSERT INTO mac_service_actions (package_id, launchd_label, target) VALUES (%1, 'l', 't');",
        "INSERT INTO mac_package_actions (package_id, package_path, uninstall_script_path) VALUES (%1, 'p', 'u');",
        "INSERT INTO run_executable_actions (package_id, path, install_args, uninstall_args) VALUES (%1, 'p', 'i', 'u');",
        "INSERT INTO debug_message_actions (package_id, text) VALUES (%1, 't');",
        "INSERT INTO special_directory_actions (package_id, path) VALUES (%1, 'p');",
    };
    // %1 is both the package id and, where a table's first column is its own key, that key.
    // Package 2's rows therefore form a chain apart from package 1's.
    for (const int id : {1, 2}) {
        for (const char* sql : rowsOfPackage)
            db.exec(QString(sql).arg(id));
    }
    // Only the packages row is deleted here, so deleteRows returns 1. The rows of package 1 in
    // every child table must still go, leaving one row per table.
    EXPECT_EQ(packagesTable(db.connection()).deleteRows(
                  GenericSpecification(Condition{"package_id", 1, Comparison::Equal})), 1);
    for (const char* table : packageChildTables)
        EXPECT_EQ(db.count(table), 1) << table;
}

TEST_F(RegistrySchemaTest, ColumnDefaultsAndConstraints)
{
    db.exec("INSERT INTO packages VALUES (1, 'installed', 'any', NULL, NULL, 'p', '1.0', 1, 1);");
    db.exec("INSERT INTO titles VALUES (1, 1);");
    db.exec("INSERT INTO localized_titles (title_id) VALUES (1);");
    // locale defaults to "en" and value to empty text. The trailing '|' shows value is '' and not
    // NULL, since a NULL would make the whole string NULL.
    EXPECT_EQ(db.scalar("SELECT locale || '|' || value || '|' FROM localized_titles;")->toString(), "en||");

    db.exec("INSERT INTO repository_push VALUES ('zlib');");
    // A separate QSqlQuery lets the failed insert's result be read: repository_push accepts one
    // row per name.
    QSqlQuery duplicate(db.database());
    EXPECT_FALSE(duplicate.exec("INSERT INTO repository_push VALUES ('zlib');"));

    db.exec("INSERT INTO pkg_operation_history (operation, started) VALUES ('install', 'now');");
    // success and reboot_required default to 0 when only operation and started are given.
    EXPECT_EQ(db.scalar("SELECT success || ',' || reboot_required FROM pkg_operation_history;")
                  ->toString(), "0,0");
}

TEST_F(RegistrySchemaTest, RowRecordsRoundTripThroughTheirTables)
{
    // 3LL << 31 is 6442450944, beyond 32 bits, so install_size must round-trip as a 64-bit value.
    // homepage and license are nullopt and must be stored as NULL.
    const PackageRow package{0, "repository", "any", std::nullopt, std::nullopt, "zlib", "1.3",
                             3LL << 31, -1};
    // ids holds the id given to the one new row; it is reused below as the description's package.
    const std::vector<int> ids = packagesTable(db.connection()).insert({package}, {}, &PackageRow::package_id);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM packages WHERE homepage IS NULL AND license IS NULL;")
                  ->toInt(), 1);
    const std::vector<PackageRow> read = packagesTable(db.connection()).select(GenericSpecification{});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0].homepage.has_value());
    EXPECT_FALSE(read[0].license.has_value());
    EXPECT_EQ(read[0].install_size, 3LL << 31);
    EXPECT_EQ(read[0].download_size, -1);

    // The key member given to columnMap is left out of the map, which holds the other four
    // columns, listed here sorted by name.
    EXPECT_EQ(columnMap(DependencyRow{}, &DependencyRow::dependency_id).keys(),
              QStringList({"constraint_operator", "constraint_version", "dependency_name", "package_id"}));

    db.exec(QStringLiteral("INSERT INTO descriptions VALUES (1, %1);").arg(ids[0]));
    LocalizedDescriptionRow text;
    text.description_id = 1;
    text.locale = "";
    localizedDescriptionsTable(db.connection()).insert({text}, {}, &LocalizedDescriptionRow::string_id);
    // An empty locale is stored as '' and not replaced by the "en" default. The brackets would
    // vanish if it were NULL.
    EXPECT_EQ(db.scalar("SELECT '[' || locale || ']' FROM localized_descriptions;")->toString(), "[]");
}

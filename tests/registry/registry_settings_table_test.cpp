#include "registry/registry_settings_table.h"
#include "settings/settings_store.h"

#include "registry_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using zentor::SettingsStore;
using zentor::registry::RegistrySettingsTable;

using RegistrySettingsTableTest = zentor::testing::RegistryTest;

TEST_F(RegistrySettingsTableTest, ReadsAndReplacesTheRowsOfAKey)
{
    RegistrySettingsTable table(registry);
    EXPECT_EQ(table.values("RepositoryUrl").value(), QStringList());

    ASSERT_TRUE(table.replaceValues("RepositoryUrl", {"https://a/", "https://b/", "https://c/"}));
    ASSERT_TRUE(table.replaceValues("LoggingRules", {"*.debug=true"}));
    EXPECT_EQ(table.values("RepositoryUrl").value(), QStringList({"https://a/", "https://b/", "https://c/"}));

    ASSERT_TRUE(table.replaceValues("RepositoryUrl", {}));
    EXPECT_EQ(table.values("RepositoryUrl").value(), QStringList());
    EXPECT_EQ(db.count("settings"), 1);
}

TEST_F(RegistrySettingsTableTest, FailuresChangeNothingAndAreReported)
{
    RegistrySettingsTable table(registry);
    ASSERT_TRUE(table.replaceValues("RepositoryUrl", {"https://a/"}));
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.value = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_FALSE(table.replaceValues("RepositoryUrl", {"https://b/", "bad"}));
    EXPECT_EQ(table.values("RepositoryUrl").value(), QStringList({"https://a/"}));

    {
        dovrel4::util::TransactionGuard outer = registry.beginTransaction();
        EXPECT_FALSE(table.replaceValues("RepositoryUrl", {"https://c/"}));
    }
    EXPECT_EQ(table.values("RepositoryUrl").value(), QStringList({"https://a/"}));

    db.exec("DROP TABLE settings;");
    EXPECT_FALSE(table.values("RepositoryUrl").has_value());
}

TEST_F(RegistrySettingsTableTest, SettingsStoreReadsAndWritesTheRegistry)
{
    QTemporaryDir configDir;
    SettingsStore settings(configDir.filePath("zentor.config"));
    ASSERT_TRUE(settings.setLoggingRules({"*.info=false"}, SettingsStore::Storage::ConfigFile));
    settings.setRegistryTable(std::make_unique<RegistrySettingsTable>(registry), scratch.path());

    ASSERT_TRUE(settings.setLoggingRules({"a=true", "b=false"}, SettingsStore::Storage::Registry));
    EXPECT_EQ(settings.value("LoggingRules").source, SettingsStore::Source::Registry);
    EXPECT_EQ(settings.loggingRules(), QStringList({"a=true", "b=false"}));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM settings WHERE key = 'LoggingRules';")->toInt(), 2);

    ASSERT_TRUE(settings.setLoggingRules({}, SettingsStore::Storage::Registry));
    EXPECT_EQ(settings.loggingRules(), QStringList({"*.info=false"}));
}

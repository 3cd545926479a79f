#include "fake_settings_table.h"
#include "message_capture.h"
#include "plain_urls.h"
#include "qt_printers.h"
#include "settings/settings_store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using zentor::SettingsStore;
using Source = SettingsStore::Source;
using Storage = SettingsStore::Storage;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStoreTest()
        : configPath(folder.filePath("zentor.config"))
        , table(std::make_shared<FakeSettingsTableState>())
    {
    }

    void writeFile(const QString& key, const QVariant& value)
    {
        QSettings file(configPath, QSettings::IniFormat);
        file.setValue(key, value);
    }

    std::unique_ptr<SettingsStore> storeWithRegistry()
    {
        auto store = std::make_unique<SettingsStore>(configPath);
        store->setRegistryTable(std::make_unique<FakeSettingsTable>(table), registryFile);
        return store;
    }

    QTemporaryDir folder;
    const QString configPath;
    const QString registryFile = QStringLiteral("/opt/varo/zentor.registry");
    std::shared_ptr<FakeSettingsTableState> table;
};

} // namespace

TEST_F(SettingsStoreTest, EachSourceBeatsTheOnesBelowIt)
{
    auto store = storeWithRegistry();
    EXPECT_EQ(store->value("StderrLogLevel").source, Source::Default);
    EXPECT_EQ(store->stderrLogLevel(), "warning");

    // Read as the run begins.
    writeFile("StderrLogLevel", "info");
    store = storeWithRegistry();
    EXPECT_EQ(store->value("StderrLogLevel").source, Source::ConfigFile);
    EXPECT_EQ(store->stderrLogLevel(), "info");

    table->rows["StderrLogLevel"] = QStringList{"debug"};
    EXPECT_EQ(store->value("StderrLogLevel").source, Source::Registry);
    EXPECT_EQ(store->stderrLogLevel(), "debug");

    store->setOverride("StderrLogLevel", QString("warning"));
    store->setOverride("StderrLogLevel", QString("critical"));
    EXPECT_EQ(store->value("StderrLogLevel").source, Source::Override);
    EXPECT_EQ(store->stderrLogLevel(), "critical");
}

TEST_F(SettingsStoreTest, DefaultsAndUnknownKeys)
{
    SettingsStore store(configPath);
    EXPECT_FALSE(store.dumpJsonInputOutput());
    EXPECT_EQ(store.loggingRules(), QStringList{"*.debug=false"});
    EXPECT_TRUE(store.repositoryUrls().isEmpty());
    EXPECT_EQ(store.value("RepositoryUrl").source, Source::Default);

    const SettingsStore::Value unknown = store.value("NoSuchSetting");
    EXPECT_EQ(unknown.source, Source::Default);
    EXPECT_FALSE(unknown.value.isValid());
    EXPECT_FALSE(QFile::exists(configPath));
}

TEST_F(SettingsStoreTest, AnEmptyOverrideIsAValueANullOneIsNot)
{
    writeFile("StderrLogLevel", "info");
    writeFile("LoggingRules", "zentor.*.debug=true");
    SettingsStore store(configPath);

    // "-c StderrLogLevel=" gives the empty text after the "=".
    const QString option = QStringLiteral("StderrLogLevel=");
    store.setOverride("StderrLogLevel", option.mid(option.indexOf('=') + 1));
    EXPECT_EQ(store.value("StderrLogLevel").source, Source::Override);
    EXPECT_EQ(store.stderrLogLevel(), "");

    store.setOverride("LoggingRules", QString());
    EXPECT_EQ(store.value("LoggingRules").source, Source::ConfigFile);
    store.setOverride("LoggingRules", QVariant());
    EXPECT_EQ(store.loggingRules(), QStringList{"zentor.*.debug=true"});
}

TEST_F(SettingsStoreTest, AnOverrideWithACommaIsOneUrl)
{
    SettingsStore store(configPath);
    store.setOverride("RepositoryUrl", QString("http://one.example/a,http://two.example/b"));
    ASSERT_EQ(store.repositoryUrls().size(), 1);
    EXPECT_EQ(store.repositoryUrls().first().host(), "one.example");
}

TEST_F(SettingsStoreTest, RegistryRowsReadAsTextOrList)
{
    auto store = storeWithRegistry();
    table->rows["RepositoryUrl"] = QStringList{"http://a.example/", "b.example/repo/", "http://c.example/"};
    table->rows["LoggingRules"] = QStringList{"zentor.io.debug=true"};

    const QVariant urls = store->value("RepositoryUrl").value;
    EXPECT_EQ(urls.userType(), QMetaType::QStringList);
    EXPECT_EQ(store->repositoryUrls(),
              QVector<QUrl>({QUrl("http://a.example/"), QUrl("http://b.example/repo/"), QUrl("http://c.example/")}));

    EXPECT_EQ(store->value("LoggingRules").value.userType(), QMetaType::QString);
    EXPECT_EQ(store->loggingRules(), QStringList{"zentor.io.debug=true"});
}

TEST_F(SettingsStoreTest, RegistryWritesReplaceTheKeysRows)
{
    writeFile("LoggingRules", "from.file=true");
    auto store = storeWithRegistry();

    EXPECT_TRUE(store->setLoggingRules({"a=true", "b=false"}, Storage::Registry));
    EXPECT_EQ(table->rows["LoggingRules"], QStringList({"a=true", "b=false"}));
    EXPECT_TRUE(store->setLoggingRules({}, Storage::Registry));
    EXPECT_FALSE(table->rows.contains("LoggingRules"));
    EXPECT_EQ(store->value("LoggingRules").source, Source::ConfigFile);

    EXPECT_TRUE(store->setDumpJsonInputOutput(true, Storage::Registry));
    EXPECT_EQ(table->rows["DumpJsonInputOutput"], QStringList{"true"});
    EXPECT_TRUE(store->dumpJsonInputOutput());

    EXPECT_TRUE(store->setValue("Number", 42, Storage::Registry));
    EXPECT_EQ(table->rows["Number"], QStringList{"42"});
}

TEST_F(SettingsStoreTest, FailedRegistryAccessIsNeitherSuccessNorFatal)
{
    writeFile("StderrLogLevel", "info");
    auto store = storeWithRegistry();
    table->rows["StderrLogLevel"] = QStringList{"debug"};

    MessageCapture capture;
    table->failWrites = true;
    EXPECT_EQ(store->setStderrLogLevel("warning", Storage::Registry),
              std::unexpected(QString("Failed to save setting \"StderrLogLevel\" to the registry (database is locked).")));
    EXPECT_EQ(table->rows["StderrLogLevel"], QStringList{"debug"});

    table->failReads = true;
    EXPECT_EQ(store->value("StderrLogLevel").source, Source::ConfigFile);
    EXPECT_TRUE(capture.contains(QtWarningMsg, "database is locked"));
}

TEST_F(SettingsStoreTest, WritesNeedAnAvailableStorage)
{
    SettingsStore store(configPath);
    EXPECT_EQ(store.setStderrLogLevel("info", Storage::Registry), std::unexpected(QString("Registry is not available.")));
    EXPECT_EQ(store.setValue("StderrLogLevel", "info", static_cast<Storage>(0)),
              std::unexpected(QString("Cannot save to selected storage.")));
    EXPECT_EQ(store.value("StderrLogLevel").source, Source::Default);
    // A login for a storage that is not there is kept nowhere.
    EXPECT_EQ(store.setRepositoryUrls(plainUrls({"http://alice:pw@repo.example/"}), Storage::Registry),
              std::unexpected(QString("Registry is not available.")));
    EXPECT_FALSE(QFile::exists(folder.filePath("zentor.credentials")));
}

TEST_F(SettingsStoreTest, RepositoryUrlsAreCompletedAndEndWithASlash)
{
    auto store = storeWithRegistry();
    const struct {
        QString given;
        QString stored;
    } cases[] = {
        {.given = "http://host.example/repo", .stored = "http://host.example/repo/"},
        {.given = "http://host.example/repo/", .stored = "http://host.example/repo/"},
        {.given = "http://host.example", .stored = "http://host.example/"},
        {.given = "host.example/path", .stored = "http://host.example/path/"},
        // Stored as the URL writes itself, which reads as the same URL again.
        {.given = "https://host.example:8443/a%20b", .stored = "https://host.example:8443/a%20b/"},
        {.given = "HTTP://Host.Example/a%2Fb", .stored = "http://host.example/a%2Fb/"},
        {.given = "http://m\u00FCnchen.example/", .stored = "http://xn--mnchen-3ya.example/"},
        {.given = "http://host.example?x=1", .stored = "http://host.example/?x=1"},
        {.given = " https://host.example/d\u00E9p\u00F4t\n", .stored = "https://host.example/d%C3%A9p%C3%B4t/"},
        {.given = "/srv/My Repo", .stored = "file:///srv/My%20Repo/"},
    };
    QStringList given;
    QStringList stored;
    for (const auto& test : cases) {
        given.append(test.given);
        stored.append(test.stored);
    }
    EXPECT_TRUE(store->setRepositoryUrls(plainUrls(given), Storage::Registry));
    EXPECT_EQ(table->rows["RepositoryUrl"], stored);
}

// What is stored reads back, in each run, as the URL that was given: one
// whose text reads as another URL or as none (a folder named with a login's
// shape, a path that a reader resolves, a segment that the "/" added makes
// one the request would drop) is not stored, and neither is the rest of the
// list. The refusal names what is wrong with the text that would be stored.
TEST_F(SettingsStoreTest, AUrlWhoseStoredTextReadsOtherwiseIsNotStored)
{
    auto store = storeWithRegistry();
    const struct {
        QUrl given;
        QString cause;
    } cases[] = {
        {.given = QUrl::fromLocalFile("/srv/http\uFF1A//alice:secret\uFF20@h/"),
         .cause = "holds a login that cannot be told apart from the address"},
        {.given = QUrl("http://h/r/../x"), .cause = "its path holds a \".\" or \"..\" segment"},
        {.given = QUrl("http://h/r/.a"), .cause = "its path holds the segment \".a\" of a dot and one character"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.given.toString().toStdString());
        const SettingsStore::Change set =
            store->setRepositoryUrls({plainUrls({"http://h/kept/"}).constFirst(), test.given}, Storage::Registry);
        ASSERT_FALSE(set);
        EXPECT_TRUE(set.error().startsWith("The repository URL \"")) << set.error().toStdString();
        EXPECT_TRUE(set.error().contains(test.cause)) << set.error().toStdString();
        EXPECT_TRUE(set.error().endsWith("; nothing was stored.")) << set.error().toStdString();
        EXPECT_FALSE(set.error().contains("secret")) << set.error().toStdString();
        EXPECT_TRUE(table->rows.isEmpty());
    }
}

// A login never reaches a setting: it goes to the credentials file beside the
// configuration file, and the URL is stored without it, in either storage.
TEST_F(SettingsStoreTest, RepositoryUrlLoginsGoToTheCredentialsFile)
{
    for (const Storage storage : {Storage::Registry, Storage::ConfigFile}) {
        SCOPED_TRACE(int(storage));
        auto store = storeWithRegistry();

        ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://alice:secret@repo.example/varo", "mirror.example/x"}), storage));

        EXPECT_EQ(store->value("RepositoryUrl").value.toStringList(),
                  QStringList({"http://repo.example/varo/", "http://mirror.example/x/"}));
        const auto login = zentor::RepositoryCredentials(folder.filePath("zentor.credentials"))
                               .loginFor(QUrl("http://repo.example/varo/zentor-metadata.json"));
        ASSERT_TRUE(login.has_value()) << login.error().toStdString();
        EXPECT_EQ(*login, (zentor::util::Login{.user = "alice", .password = "secret"}));
        // It serves the folder that is stored, not its parent.
        const auto beside = zentor::RepositoryCredentials(folder.filePath("zentor.credentials"))
                                .loginFor(QUrl("http://repo.example/other/zentor-metadata.json"));
        EXPECT_EQ(beside, (std::expected<std::optional<zentor::util::Login>, QString>(std::nullopt)));
        QFile config(configPath);
        EXPECT_FALSE(config.open(QIODevice::ReadOnly) && config.readAll().contains("alice"));
        table->rows.clear();
        QFile::remove(configPath);
    }
}

// A login goes with the last stored URL that uses it, in the registry or the
// configuration file; a change forgets only the logins of the places it
// sees (the configuration file, this installation's registry) that no longer
// use them: a login that another installation noted, or that no place was
// noted for, stays, and so does one that a place which cannot be read may
// use.
TEST_F(SettingsStoreTest, ALoginGoesWithTheLastStoredUrlThatUsesIt)
{
    auto store = storeWithRegistry();
    const zentor::RepositoryCredentials credentials(folder.filePath("zentor.credentials"));
    const auto userFor = [&credentials](const char* url) {
        const auto login = credentials.loginFor(QUrl(url));
        EXPECT_TRUE(login.has_value());
        return login && *login ? (*login)->user : QString();
    };
    {
        const auto lock = credentials.lock();
        ASSERT_TRUE(lock);
        const QVector<zentor::RepositoryLogin> elsewhere{
            {QUrl("http://elsewhere.example/"), {.user = "else", .password = "e"}}};
        const QVector<zentor::StoredUrls> anotherInstallation{
            {"/opt/other/zentor.registry", {QUrl("http://elsewhere.example/")}}};
        ASSERT_TRUE(credentials.record(*lock, elsewhere, anotherInstallation));
        const QVector<zentor::RepositoryLogin> older{{QUrl("http://older.example/"), {.user = "older", .password = "o"}}};
        ASSERT_TRUE(credentials.record(*lock, older, {}));
    }
    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://alice:pw@repo.example/varo"}), Storage::ConfigFile));
    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://alice:pw@repo.example/varo", "http://bob:pw@one.example/"}),
                                         Storage::Registry));

    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://two.example/"}), Storage::Registry));
    EXPECT_EQ(userFor("http://one.example/"), "");
    EXPECT_EQ(userFor("http://repo.example/varo/"), "alice");

    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({}), Storage::ConfigFile));
    EXPECT_EQ(userFor("http://repo.example/varo/"), "");
    EXPECT_EQ(userFor("http://elsewhere.example/"), "else");
    EXPECT_EQ(userFor("http://older.example/"), "older");

    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://carol:pw@three.example/"}), Storage::ConfigFile));
    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://three.example/"}), Storage::Registry));
    table->failReads = true;
    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({}), Storage::ConfigFile));
    EXPECT_EQ(userFor("http://three.example/"), "carol");
    table->failReads = false;
    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({}), Storage::Registry));
    EXPECT_EQ(userFor("http://three.example/"), "");
}

// A change judges the logins by the configuration file as it stands once it
// holds the lock, even when the file that took the place of the one the run
// read has its size and modification time: Qt's settings take such a file
// for the one they read, as they do one that replaced it while they read it.
TEST_F(SettingsStoreTest, ChangesJudgeByTheConfigurationFileAsItStands)
{
    const auto replaceKeepingTime = [this](const QByteArray& content) {
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(configPath).constData(), &before), 0);
        QFile file(configPath + ".new");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        ASSERT_EQ(before.st_size, content.size());
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file.fileName()).constData(), times, 0), 0);
        ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(configPath).constData()), 0);
    };
    const zentor::RepositoryCredentials credentials(folder.filePath("zentor.credentials"));
    const auto userFor = [&credentials](const char* url) {
        const auto login = credentials.loginFor(QUrl(url));
        EXPECT_TRUE(login.has_value());
        return login && *login ? (*login)->user : QString();
    };

    // Another run sets its URL with a login while this one runs.
    writeFile("RepositoryUrl", "http://one.example/a/");
    auto store = storeWithRegistry();
    {
        const auto lock = credentials.lock();
        ASSERT_TRUE(lock);
        const QVector<zentor::RepositoryLogin> logins{{QUrl("http://two.example/b/"), {.user = "bob", .password = "b"}}};
        const QVector<zentor::StoredUrls> uses{
            {zentor::RepositoryCredentials::configFilePlace, {QUrl("http://two.example/b/")}}};
        ASSERT_TRUE(credentials.record(*lock, logins, uses));
    }
    replaceKeepingTime("[General]\nRepositoryUrl=http://two.example/b/\n");
    ASSERT_TRUE(store->setRepositoryUrls(plainUrls({"http://carol:pw@three.example/"}), Storage::Registry));
    EXPECT_EQ(userFor("http://two.example/b/"), "bob");
    EXPECT_EQ(userFor("http://three.example/"), "carol");

    // The user writes a URL with a login by hand while an update runs.
    writeFile("RepositoryUrl", "http://u:p@one.example/a/");
    store = storeWithRegistry();
    replaceKeepingTime("[General]\nRepositoryUrl=http://u:p@two.example/c/\n");
    store->moveRepositoryLoginsToCredentials();
    QFile config(configPath);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), "[General]\nRepositoryUrl=http://two.example/c/\n");
    EXPECT_EQ(userFor("http://two.example/c/"), "u");
}

TEST_F(SettingsStoreTest, UrlsWhoseLoginCannotBeKeptAreNotStored)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.filePath("planted"), folder.filePath("zentor.credentials")));
    auto store = storeWithRegistry();

    const SettingsStore::Change set = store->setRepositoryUrls(plainUrls({"http://alice:secret@repo.example/"}), Storage::Registry);

    ASSERT_FALSE(set);
    EXPECT_TRUE(table->rows.isEmpty());
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("planted")));
    EXPECT_TRUE(set.error().startsWith("Failed to store the login of http://repo.example/: "
                                       + folder.filePath("zentor.credentials") + " is a link"))
        << set.error().toStdString();
}

// Logins that older versions stored in the URLs move to the credentials file;
// the URLs stay as they were otherwise, and a login given for one run stays
// with that run.
TEST_F(SettingsStoreTest, StoredUrlsLoseTheirLoginsToTheCredentialsFile)
{
    writeFile("RepositoryUrl", "http://u:p@a.example/repo");
    table->rows["RepositoryUrl"] = QStringList{"http://b.example/x/", "http://v:q@c.example/y/"};
    auto store = storeWithRegistry();
    store->setOverride("RepositoryUrl", "http://w:r@d.example/");

    store->moveRepositoryLoginsToCredentials();

    EXPECT_EQ(QSettings(configPath, QSettings::IniFormat).value("RepositoryUrl").toStringList(),
              QStringList({"http://a.example/repo"}));
    EXPECT_EQ(table->rows["RepositoryUrl"], QStringList({"http://b.example/x/", "http://c.example/y/"}));
    EXPECT_EQ(store->repositoryUrls(), QVector<QUrl>({QUrl("http://w:r@d.example/")}));
    const zentor::RepositoryCredentials credentials(folder.filePath("zentor.credentials"));
    const struct {
        const char* url;
        std::optional<zentor::util::Login> login;
    } expected[] = {
        {.url = "http://a.example/repozentor-metadata.json", .login = zentor::util::Login{.user = "u", .password = "p"}},
        {.url = "http://c.example/y/zentor-metadata.json", .login = zentor::util::Login{.user = "v", .password = "q"}},
        {.url = "http://d.example/", .login = std::nullopt},
    };
    for (const auto& each : expected) {
        const auto login = credentials.loginFor(QUrl(each.url));
        ASSERT_TRUE(login.has_value()) << login.error().toStdString();
        EXPECT_EQ(*login, each.login) << each.url;
    }
}

#include "background_server.h"
#include "e2e_support.h"
#include "other_user.h"
#include "qt_printers.h"
#include "repository_suite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::support {
namespace {

const QString user = QStringLiteral("alice");
const QString password = QStringLiteral("secret");

// Lets other users look into the folder, as they look into /opt or
// /usr/local/share on a machine: it may be read, and every folder on the way
// to it passed.
void openToOtherUsers(const QString& folder)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
    for (QDir way(folder); way.cdUp() && !way.isRoot();) {
        struct stat status {};
        const QByteArray path = QFile::encodeName(way.absolutePath());
        ASSERT_EQ(::stat(path.constData(), &status), 0);
        ASSERT_EQ(::chmod(path.constData(), (status.st_mode & 07777) | S_IXOTH), 0) << path.toStdString();
    }
}

// A repository whose metadata and files need a login, and an installation
// that a user points at it with the login in the URL. The installation and
// the runs' folders are open to other users as /opt and /usr/local/share are
// on a machine, so that the other user sees what a local user would.
class RepositoryLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        repository.publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
        repository.publish({.name = "app", .dependencies = {"lib"}, .files = {{"InstallDirectory/app/app.txt", "app"}}});
        for (const QString& folder : {QFileInfo(runner.workingDirectory()).absolutePath(),
                                      QFileInfo(installation.installDir()).absolutePath()})
            openToOtherUsers(folder);
    }

    QString urlWithLogin() const
    {
        QUrl url(repository.url());
        url.setUserName(user);
        url.setPassword(password);
        return url.toString();
    }

    // The requests that carried the login, and all requests, for paths that end in the text.
    int requestsWithLogin(const QString& pathEnd) const
    {
        const QByteArray login = "Basic " + (user + ":" + password).toUtf8().toBase64();
        const QVector<test::HttpRequest> requests = repository.requests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [&](const test::HttpRequest& request) {
            return request.path.endsWith(pathEnd) && request.header("authorization") == login;
        }));
    }

    QString credentialsFile() const { return applicationDataDirectory(runner) + "/zentor.credentials"; }

    QString registryDump() const
    {
        QProcess sqlite;
        sqlite.start("sqlite3", {"-readonly", installation.installDir() + "/zentor.registry", ".dump"});
        sqlite.waitForFinished(60000);
        return QString::fromUtf8(sqlite.readAllStandardOutput());
    }

    // What the other user finds of the login where the runs keep their files
    // (configuration, logs, credentials), in the installation with the
    // registry's copy, which is what they may read of it (raw bytes, free
    // pages included), and in the working folder:
    // nothing, and a credentials file is closed to them. Last in a test: it
    // skips the rest where the test does not run as root.
    void expectTheLoginOutOfOtherUsersReach() const
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the other user's reads take root";
        expectNoTraceOfTheLoginForOtherUsers();
    }

    // As above, for root's runs only.
    void expectNoTraceOfTheLoginForOtherUsers() const
    {
        const OtherUserRun dump = runAsOtherUser(
            {"sqlite3", "-readonly", installation.installDir() + "/zentor.registry.readable", ".dump"});
        EXPECT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
        EXPECT_TRUE(dump.output.contains("repository_info")) << dump.output.toStdString();
        EXPECT_FALSE(dump.output.contains(password) || dump.output.contains(user)) << dump.output.toStdString();

        const OtherUserRun search = runAsOtherUser(
            {"grep", "-r", "-l", "-a", "-F", "-e", password, "-e", user, QFileInfo(runner.dataHome()).absolutePath(),
             installation.installDir()});
        EXPECT_EQ(search.output, QString()) << search.errors.toStdString();
        if (QFile::exists(credentialsFile())) {
            EXPECT_TRUE(search.errors.contains(credentialsFile() + ": Permission denied")) << search.errors.toStdString();
        }
        const OtherUserRun logs = runAsOtherUser({"ls", applicationDataDirectory(runner) + "/logs"});
        EXPECT_TRUE(logs.output.contains("zentor-")) << logs.errors.toStdString();
    }

    void expectStoredLogin() const
    {
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(credentialsFile()).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(status.st_uid, ::geteuid());
        QFile file(credentialsFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.contains(password.toUtf8()) && content.contains(repository.url().toUtf8()))
            << content.toStdString();
    }

    void expectSettingShownWithoutLogin() const
    {
        const RunResult shown = installation.run({"--format", "plain", "get-config", "RepositoryUrl"});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_TRUE(shown.standardOutput.contains("- " + repository.url() + "\n")) << shown.standardOutput.toStdString();
        EXPECT_FALSE(shown.standardOutput.contains(password) || shown.standardOutput.contains(user));
    }

    PackageRepository repository;
    ZentorRunner runner;
    RepositoryInstallation installation{runner};
};

// Every log line of the runs is written, Qt's own included.
const QStringList allLogging{"-c", "LoggingRules=*.debug=true"};

class RepositoryLoginSetting : public RepositoryLogin, public ::testing::WithParamInterface<bool> {};

// Given to set-config, for the registry or the configuration file, the login
// reaches the repository on every request that goes there (update, install,
// download) and nothing that other users can read.
TEST_P(RepositoryLoginSetting, ReachesTheRepositoryAndNoOtherUser)
{
    const bool global = GetParam();
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({});
    const QStringList setting = {"set-config", "RepositoryUrl", urlWithLogin()};
    const RunResult configured = installation.run(global ? setting + QStringList{"--global"} : setting);
    ASSERT_EQ(configured.exitCode, 0) << configured.standardError.toStdString();
    expectStoredLogin();
    expectSettingShownWithoutLogin();

    const RunResult update = installation.run(allLogging + QStringList{"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    const RunResult install = installation.run(allLogging + QStringList{"--format", "plain", "install", "lib"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    const RunResult download = installation.run({"--format", "plain", "download", "app"});
    EXPECT_EQ(download.exitCode, 0);
    EXPECT_EQ(linesStartingWith(download.standardOutput, "Warning:"), QStringList()) << download.standardOutput.toStdString();

    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("app", "1.0.0")), 1);
    EXPECT_TRUE(QFile::exists(installation.installDir() + "/lib/lib.txt"));
    expectTheLoginOutOfOtherUsersReach();
}

INSTANTIATE_TEST_SUITE_P(Storages, RepositoryLoginSetting, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ConfigurationFile") : std::string("Registry");
                         });

// A login given with -c serves that run alone: nothing keeps it.
TEST_F(RepositoryLogin, GivenForOneRunItIsUsedAndNotKept)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({repository.url()});

    const RunResult update = installation.run({"-c", "RepositoryUrl=" + urlWithLogin(), "--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);
    EXPECT_FALSE(QFile::exists(credentialsFile()));
    EXPECT_FALSE(registryDump().contains(password));

    // Nobody answers the question that takes the login's place.
    const RunResult install = installation.run({"--format", "plain", "install", "lib"});
    EXPECT_EQ(install.exitCode, 1) << install.standardOutput.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 0);
    expectTheLoginOutOfOtherUsersReach();
}

// The repository sends the request on to another server that asks for a
// login: that server gets none, and the user is asked instead.
TEST_F(RepositoryLogin, GoesToNoOtherServerThatARedirectLeadsTo)
{
    const QString metadata = "/repo/zentor-metadata.json";
    test::BackgroundServer other([&](test::LoopbackServer& server) {
        server.serveBytes(metadata, "{}");
        server.requireBasicAuth(metadata, user, password, "Varo");
    });
    test::BackgroundServer origin([&](test::LoopbackServer& server) {
        server.script(metadata, {test::HttpResponse::redirect(other.url(metadata))});
        server.requireBasicAuth(metadata, user, password, "Varo");
    });
    QUrl withLogin = origin.url("/repo/");
    withLogin.setUserName(user);
    withLogin.setPassword(password);
    installation.initWithRepositories({withLogin.toString()});

    const RunResult update = installation.run({"--format", "plain", "update"});

    EXPECT_EQ(update.exitCode, 1);
    EXPECT_TRUE(update.standardOutput.contains("Invalid credentials.")) << update.standardOutput.toStdString();
    const QByteArray login = "Basic " + (user + ":" + password).toUtf8().toBase64();
    origin.withServer([&](test::LoopbackServer& server) {
        const QVector<test::HttpRequest> requests = server.requests();
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                                [&](const test::HttpRequest& request) { return request.header("authorization") == login; }));
    });
    other.withServer([&](test::LoopbackServer& server) {
        EXPECT_GE(server.requestCount(metadata), 1);
        for (const test::HttpRequest& request : server.requests())
            EXPECT_EQ(request.header("authorization"), QByteArray());
    });
}

// A login in a URL that does not read cleanly stays in what the URL keeps
// as its address, so set-config refuses the value, in either storage, and
// shows it without the login; what was stored stays, and the login reaches
// nothing that other users read: neither the registry's copy nor the
// configuration file nor the logs. get-config shows such a value of a run's
// override without the login. Values on the edge that read cleanly are
// stored, their login apart.
TEST_F(RepositoryLogin, OneThatDoesNotReadCleanlyIsRefusedAndReachesNoOtherUser)
{
    installation.initWithRepositories({});
    const QStringList setting{"--format", "plain", "set-config", "RepositoryUrl"};
    for (const QStringList& storage : {QStringList{}, QStringList{"--global"}})
        ASSERT_EQ(installation.run(setting + QStringList{repository.url()} + storage).exitCode, 0);
    const QByteArray configFile = "[General]\nRepositoryUrl=" + repository.url().toUtf8() + "\n";
    const QString stored = "There are 1 value(s) for RepositoryUrl:\n- " + repository.url() + "\n";

    const struct {
        QStringList values;
        QString shown;
        // As get-config lists the value read from an override, where that differs.
        QString listed = {};
    } refused[] = {
        {.values = {"alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"//alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/",
         .listed = "file://***@repo.example/varo/"},
        {.values = {"http:alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"http:/alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"http://alice:secret@repo.example:8O80/varo/"}, .shown = "http://***@repo.example:8O80/varo/"},
        {.values = {"http://alice:secret@repo example/varo/"}, .shown = "http://***@repo example/varo/"},
        // One such value refuses them all.
        {.values = {"https://fine.example/", "alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
    };
    for (const auto& each : refused) {
        for (const QStringList& storage : {QStringList{}, QStringList{"--global"}}) {
            SCOPED_TRACE((each.values + storage).join(' ').toStdString());
            const RunResult run = installation.run(allLogging + setting + each.values + storage);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "Warning: The repository URL \"" + each.shown
                                              + "\" holds a login that cannot be told apart from the address; "
                                                "nothing was stored.\n");
            EXPECT_FALSE(run.standardError.contains(password)) << run.standardError.toStdString();
            if (::geteuid() == 0)
                expectNoTraceOfTheLoginForOtherUsers();
        }
        const RunResult overridden = installation.run(
            {"-c", "RepositoryUrl=" + each.values.last(), "--format", "plain", "get-config", "RepositoryUrl"});
        const QString listed = each.listed.isEmpty() ? each.shown : each.listed;
        EXPECT_EQ(overridden.standardOutput, "There are 1 value(s) for RepositoryUrl:\n- " + listed + "\n");
    }
    EXPECT_EQ(installation.run({"--format", "plain", "get-config", "RepositoryUrl"}).standardOutput, stored);
    QFile config(configFilePath(runner));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), configFile);
    EXPECT_FALSE(QFile::exists(credentialsFile()));

    const QStringList clean{"alice:secret@repo.example:8080/varo/", "http://repo.example/@team/varo/"};
    for (const QStringList& storage : {QStringList{}, QStringList{"--global"}}) {
        const RunResult run = installation.run(setting + clean + storage);
        EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    }
    EXPECT_EQ(installation.run({"--format", "plain", "get-config", "RepositoryUrl"}).standardOutput,
              "There are 2 value(s) for RepositoryUrl:\n- http://repo.example:8080/varo/\n"
              "- http://repo.example/@team/varo/\n");
    expectTheLoginOutOfOtherUsersReach();
}

// A registry and a configuration file that an older version left with the
// login in their URLs keep working, and the next update moves the login to
// the credentials file and leaves no trace of it in the registry's file, also
// where a row that held it goes without a successor.
TEST_F(RepositoryLogin, KeptInTheUrlsByAnOlderVersionItServesAndMovesAtTheNextUpdate)
{
    repository.publish({.name = "withdrawn", .files = {{"InstallDirectory/withdrawn.txt", "gone"}}});
    installation.initWithRepositories({repository.url()});
    const RunResult first = installation.run({"update"});
    ASSERT_EQ(first.exitCode, 0) << first.standardOutput.toStdString();
    const QString withLogin = "'http://" + user + ":" + password + "@'";
    QProcess sqlite;
    sqlite.start("sqlite3", {installation.installDir() + "/zentor.registry",
                             "update repository_info set location = replace(location, 'http://', " + withLogin + ");"
                             "update settings set value = replace(value, 'http://', " + withLogin + ");"});
    ASSERT_TRUE(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
    writeConfigFile(runner, "[General]\nRepositoryUrl=" + urlWithLogin().toUtf8() + "\n");
    ASSERT_TRUE(registryDump().contains(password));
    repository.requireCredentials(user, password, "Varo");

    const RunResult installed = installation.run({"--format", "plain", "install", "lib"});
    EXPECT_EQ(installed.exitCode, 0) << installed.standardOutput.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);
    expectSettingShownWithoutLogin();

    repository.withdraw("withdrawn", "1.0.0");
    const RunResult update = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);
    expectStoredLogin();
    QFile config(configFilePath(runner));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), "[General]\nRepositoryUrl=" + repository.url().toUtf8() + "\n");
    QFile registryFile(installation.installDir() + "/zentor.registry");
    ASSERT_TRUE(registryFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(registryFile.readAll().contains(password.toUtf8()));

    const RunResult app = installation.run({"--format", "plain", "install", "app"});
    EXPECT_EQ(app.exitCode, 0) << app.standardOutput.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("app", "1.0.0")), 1);
    expectTheLoginOutOfOtherUsersReach();
}

} // namespace
} // namespace zentor::support

#include "background_server.h"
#include "e2e_support.h"
#include "qt_printers.h"
#include "repository_login.h"
#include "util/repository_url_check.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace zentor::support {
namespace {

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

// A login given with -c serves every request of the run to its repository,
// the package downloads of install and download as update's, and nothing
// keeps it.
TEST_F(RepositoryLogin, GivenForOneRunItServesEveryRequestOfThatRun)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({repository.url()});
    const QStringList given{"-c", "RepositoryUrl=" + urlWithLogin(), "--format", "plain"};

    const RunResult update = installation.run(given + QStringList{"update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    const RunResult install = installation.run(given + QStringList{"install", "app"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    const RunResult download = installation.run(given + QStringList{"download", "app"});
    EXPECT_EQ(download.exitCode, 0) << download.standardOutput.toStdString() << download.standardError.toStdString();

    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("app", "1.0.0")), 2);
    EXPECT_TRUE(QFile::exists(installation.installDir() + "/app/app.txt"));
    EXPECT_FALSE(QFile::exists(credentialsFile()));
    EXPECT_FALSE(registryDump().contains(password));
    expectTheLoginOutOfOtherUsersReach();
}

// A login stored with set-config reaches the server as typed: in UTF-8
// where its challenge asks for it, in Latin-1 where it does not; one that
// cannot be sent so (beyond Latin-1 where the server does not ask for UTF-8,
// a ":" in the user name, "a%3Ab") fails update with why, and no request
// carries it, nor a "?" in place of a character.
TEST_F(RepositoryLogin, ReachesTheServerAsTypedOrNotAtAll)
{
    using Charset = test::LoopbackServer::LoginCharset;
    const QString metadata = "/repo/zentor-metadata.json";
    const struct {
        const char* name;
        Charset charset;
        QString user;     // decoded
        QString password; // decoded
        QString userInUrl;
        QString passwordInUrl;
        QString cause = {}; // empty: update succeeds
    } cases[] = {
        {.name = "beyond Latin-1, asked for UTF-8", .charset = Charset::Utf8, .user = "\u0142ukasz",
         .password = "pw\u20AC1", .userInUrl = "%C5%82ukasz", .passwordInUrl = "pw%E2%82%AC1"},
        {.name = "in Latin-1, not asked for UTF-8", .charset = Charset::Latin1, .user = "j\u00F6rg",
         .password = "s\u00E9same", .userInUrl = "j%C3%B6rg", .passwordInUrl = "s%C3%A9same"},
        {.name = "beyond Latin-1, not asked for UTF-8", .charset = Charset::Latin1, .user = "alice",
         .password = "pw\u20AC1", .userInUrl = "alice", .passwordInUrl = "pw%E2%82%AC1",
         .cause = "its password holds a character outside Latin-1, and the server does not ask for UTF-8 "
                  "(charset=\"UTF-8\" in its challenge)"},
        {.name = "a colon in the user name", .charset = Charset::Utf8, .user = "a:b", .password = "c",
         .userInUrl = "a%3Ab", .passwordInUrl = "c",
         .cause = "its user name holds a \":\", which ends a user name where the server reads the login"},
    };
    installation.initWithRepositories({});
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        test::BackgroundServer server([&](test::LoopbackServer& loopback) {
            loopback.serveBytes(metadata, "{\"packages\": []}");
            loopback.requireBasicAuth(metadata, each.user, each.password, "Varo", each.charset);
        });
        const QString folder = server.url("/repo/").toString();
        const QString typed =
            "http://" + each.userInUrl + ":" + each.passwordInUrl + "@" + folder.mid(QStringLiteral("http://").size());
        const RunResult set = installation.run({"--format", "plain", "set-config", "RepositoryUrl", typed});
        ASSERT_EQ(set.exitCode, 0) << set.standardOutput.toStdString();

        const RunResult update = installation.run({"--format", "plain", "update"});

        if (each.cause.isEmpty()) {
            EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
        } else {
            EXPECT_EQ(update.exitCode, 1);
            EXPECT_TRUE(update.standardOutput.contains("Warning: Invalid credentials. The login for " + folder
                                                       + "zentor-metadata.json is not sent: " + each.cause + "."))
                << update.standardOutput.toStdString();
        }
        server.withServer([&](test::LoopbackServer& loopback) {
            for (const test::HttpRequest& request : loopback.requests()) {
                const QByteArray sent = QByteArray::fromBase64(request.header("authorization").mid(6));
                EXPECT_TRUE(each.cause.isEmpty() || sent.isEmpty()) << sent.toStdString();
                EXPECT_FALSE(sent.contains('?')) << sent.toStdString();
            }
        });
    }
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

// A login given up where none serves fails with "Invalid credentials." and
// why, on every front end: none is stored (and how to store one), or the
// credentials file is not used (and why).
TEST_F(RepositoryLogin, AGivenUpLoginSaysWhyNoneServedOnEveryFrontEnd)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({repository.url()});
    const QString notUsed = "Invalid credentials. The credentials file is not used: " + credentialsFile();
    const QString whatToDo = ". No login is taken from it or kept in it until it is mended or moved away.";
    const auto writeCredentials = [this](const QByteArray& content) {
        QFile file(credentialsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString cause;
    } cases[] = {
        {.name = "none stored", .prepare = [] {},
         .cause = givenUpWithoutStoredLogin(QUrl(repository.url() + "zentor-metadata.json")) + "."},
        {.name = "a link",
         .prepare = [&] { ASSERT_TRUE(QFile::link(QFileInfo(credentialsFile()).path() + "/real", credentialsFile())); },
         .cause = notUsed + " is a link" + whatToDo},
        {.name = "another user's file",
         .prepare =
             [&] {
                 writeCredentials(R"({"repositories": []})");
                 ASSERT_EQ(::chown(QFile::encodeName(credentialsFile()).constData(), 65534, 65534), 0);
             },
         .cause = notUsed + " belongs to user 65534" + whatToDo},
        {.name = "not JSON", .prepare = [&] { writeCredentials("machine 127.0.0.1 login alice password secret\n"); },
         .cause = notUsed + " is not a credentials file: "},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QFile::remove(credentialsFile());
        each.prepare();
        for (const auto& [format, warning] : {std::pair<QString, QString>{"plain", "Warning: "},
                                              std::pair<QString, QString>{"ansi", "\x1b[93mWarning: \x1b[0m"}}) {
            const RunResult update = installation.run({"--format", format, "update"});
            EXPECT_EQ(update.exitCode, 1);
            EXPECT_EQ(update.standardOutput.count("Invalid credentials."), 1) << update.standardOutput.toStdString();
            EXPECT_TRUE(update.standardOutput.contains(warning + each.cause)) << update.standardOutput.toStdString();
            // Said once: a terminal shows standard error beside it.
            EXPECT_FALSE(update.standardError.contains(credentialsFile())) << update.standardError.toStdString();
        }
        const RunResult json = installation.run({"--format", "json", "update"});
        EXPECT_EQ(json.exitCode, 1);
        const QStringList warnings = jsonWarnings(json);
        ASSERT_EQ(warnings.size(), 1) << json.standardOutput.toStdString();
        EXPECT_TRUE(warnings.first().startsWith(each.cause)) << warnings.first().toStdString();
    }
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 0);
}

// A text front end at the end of its input gives the login up at the
// password question: it is asked once, and the user name goes out with no
// password.
TEST_F(RepositoryLogin, AtTheEndOfInputTheLoginIsGivenUpAndNothingSent)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({repository.url()});
    for (const QString format : {"plain", "ansi"}) {
        SCOPED_TRACE(format.toStdString());
        const RunResult update = installation.run({"--format", format, "update"}, {.stdinData = "bob\n"});
        EXPECT_EQ(update.exitCode, 1);
        EXPECT_EQ(update.standardOutput.count("Password for bob"), 1) << update.standardOutput.toStdString();
        EXPECT_TRUE(update.standardOutput.contains(
            givenUpWithoutStoredLogin(QUrl(repository.url() + "zentor-metadata.json")) + "."))
            << update.standardOutput.toStdString();
    }
    for (const test::HttpRequest& request : repository.requests())
        EXPECT_EQ(request.header("authorization"), QByteArray()) << request.path.toStdString();
}

// A login in a URL that does not read cleanly stays in what the URL keeps
// as its address, so set-config refuses the value, in either storage, and
// shows it without the login (a login that the authority sets apart before
// a host or port at fault is hidden as well, and the fault told as theirs);
// what was stored stays, and the login reaches
// nothing that other users read: neither the registry's copy nor the
// configuration file nor the logs. A run's override is refused the same way,
// and get-config lists such a value that an older version stored as the
// refusal shows it, without the login. Values on the edge that read cleanly
// are stored, their login apart.
TEST_F(RepositoryLogin, OneThatDoesNotReadCleanlyIsRefusedAndReachesNoOtherUser)
{
    installation.initWithRepositories({});
    const QStringList setting{"--format", "plain", "set-config", "RepositoryUrl"};
    for (const QStringList& storage : {QStringList{}, QStringList{"--global"}})
        ASSERT_EQ(installation.run(setting + QStringList{repository.url()} + storage).exitCode, 0);
    const QByteArray configFile = "[General]\nRepositoryUrl=" + repository.url().toUtf8() + "\n";
    const QString stored = "There are 1 value(s) for RepositoryUrl:\n- " + repository.url() + "\n";
    // The configuration file of a user whose older version stored such values.
    const ZentorRunner olderVersion;

    const struct {
        QStringList values;
        QString shown;
        QString fault = "holds a login that cannot be told apart from the address";
    } refused[] = {
        {.values = {"alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"//alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"http:alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"http:/alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
        {.values = {"http://alice:secret@repo.example:8O80/varo/"},
         .shown = "http://***/varo/",
         .fault = "is not a valid address: its port is not a number from 0 to 65535 in digits alone"},
        {.values = {"http://alice:secret@repo example/varo/"},
         .shown = "http://***@repo example/varo/",
         .fault = "is not a valid address: its host holds a blank, which no host name holds"},
        // One such value refuses them all.
        {.values = {"https://fine.example/", "alice:secret@repo.example/varo/"}, .shown = "***@repo.example/varo/"},
    };
    for (const auto& each : refused) {
        for (const QStringList& storage : {QStringList{}, QStringList{"--global"}}) {
            SCOPED_TRACE((each.values + storage).join(' ').toStdString());
            const RunResult run = installation.run(allLogging + setting + each.values + storage);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "Warning: The repository URL \"" + each.shown + "\" " + each.fault
                                              + "; nothing was stored. It is a value given to set-config "
                                                "RepositoryUrl: "
                                              + util::repositoryUrlMend() + ".\n");
            EXPECT_FALSE(run.standardError.contains(password)) << run.standardError.toStdString();
            if (::geteuid() == 0)
                expectNoTraceOfTheLoginForOtherUsers();
        }
        const RunResult overridden = installation.run(allLogging + QStringList{
            "-c", "RepositoryUrl=" + each.values.last(), "--format", "plain", "get-config", "RepositoryUrl"});
        EXPECT_EQ(overridden.exitCode, 1);
        EXPECT_EQ(overridden.standardOutput, "");
        EXPECT_TRUE(overridden.standardError.startsWith("The repository URL \"" + each.shown + "\" " + each.fault
                                                        + "; nothing was done. It is the value of RepositoryUrl "
                                                          "given with -c: "))
            << overridden.standardError.toStdString();

        writeConfigFile(olderVersion, "[General]\nRepositoryUrl=" + each.values.last().toUtf8() + "\n");
        const RunResult listed = olderVersion.run({"--format", "plain", "get-config", "RepositoryUrl"});
        EXPECT_EQ(listed.standardOutput, "There are 1 value(s) for RepositoryUrl:\n- " + each.shown + "\n");
    }
    EXPECT_EQ(installation.run({"--format", "plain", "get-config", "RepositoryUrl"}).standardOutput, stored);
    QFile config(configFilePath(runner));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), configFile);
    EXPECT_FALSE(QFile::exists(credentialsFile()));

    const QStringList clean{"http://alice:secret@repo.example:8080/varo/", "http://repo.example/@team/varo/"};
    for (const QStringList& storage : {QStringList{}, QStringList{"--global"}}) {
        const RunResult run = installation.run(setting + clean + storage);
        EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    }
    EXPECT_EQ(installation.run({"--format", "plain", "get-config", "RepositoryUrl"}).standardOutput,
              "There are 2 value(s) for RepositoryUrl:\n- http://repo.example:8080/varo/\n"
              "- http://repo.example/@team/varo/\n");
    expectTheLoginOutOfOtherUsersReach();
}

// A login leaves the credentials file with the last stored setting that uses
// it: replaced or unset in one storage, it stays while the other holds a URL
// of its repository. The login of a repository that only another
// installation's registry names stays: no change here touches it.
TEST_F(RepositoryLogin, GoesWithTheLastStoredSettingThatUsesIt)
{
    RepositoryInstallation another(runner);
    another.initWithRepositories({"https://bob:pass@other.example/varo/"});
    installation.initWithRepositories({});
    const QStringList setting{"--format", "plain", "set-config", "RepositoryUrl"};
    const auto set = [&](const QStringList& arguments) {
        const RunResult run = installation.run(setting + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    };
    const auto loginKept = [&] { return credentialsFileContent().contains(password.toUtf8()); };

    set({urlWithLogin()});
    set({urlWithLogin(), "--global"});
    expectStoredLogin();
    set({"https://mirror.example/varo/"});
    EXPECT_TRUE(loginKept());
    set({"--global", "--unset"});
    EXPECT_FALSE(loginKept()) << credentialsFileContent().toStdString();

    set({urlWithLogin(), "--global"});
    set({repository.url()});
    set({"--global", "https://mirror.example/varo/"});
    EXPECT_TRUE(loginKept());
    set({"--unset"});
    EXPECT_FALSE(loginKept()) << credentialsFileContent().toStdString();

    set({urlWithLogin()});
    set({"--unset"});
    EXPECT_FALSE(loginKept()) << credentialsFileContent().toStdString();
    EXPECT_TRUE(credentialsFileContent().contains("\"pass\"")) << credentialsFileContent().toStdString();
}

// A registry and a configuration file that an older version left with the
// login in their URLs keep working: the first run that changes the registry
// (here install) moves the registry's login to the credentials file, the
// next update the file's, and no trace of it stays in the registry's file,
// also where a row that held it goes without a successor.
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
    expectStoredLogin();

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

// A login that an older version kept in the registry's repository URL, the
// offered locations without it as update stores them, serves the first
// command that needs it, download as install, without a question; the
// first run that changes the registry then moves it to the credentials
// file.
TEST_F(RepositoryLogin, KeptInTheRegistrysUrlByAnOlderVersionItServesTheFirstCommand)
{
    installation.initWithRepositories({repository.url()});
    const RunResult first = installation.run({"update"});
    ASSERT_EQ(first.exitCode, 0) << first.standardOutput.toStdString();
    QProcess sqlite;
    sqlite.start("sqlite3", {installation.installDir() + "/zentor.registry",
                             "update settings set value = replace(value, 'http://', 'http://" + user + ":" + password
                                 + "@') where key = 'RepositoryUrl';"});
    ASSERT_TRUE(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
    repository.requireCredentials(user, password, "Varo");

    const RunResult download = installation.run({"--format", "plain", "download", "app"});
    EXPECT_EQ(download.exitCode, 0) << download.standardOutput.toStdString() << download.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("app", "1.0.0")), 1);
    const RunResult install = installation.run({"--format", "plain", "install", "lib"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);
    expectStoredLogin();
    expectSettingShownWithoutLogin();
    expectTheLoginOutOfOtherUsersReach();
}

// A login written by hand in a configuration file that its reader does not
// read as written (a byte order mark before it, which leaves the URL as
// written) is not used, and the warning that names the fault says so: the
// request goes without it, the file stays as written and the credentials
// file gets nothing. Mended, the file's login serves, and moves.
TEST_F(RepositoryLogin, WrittenInAFaultyConfigurationFileItIsNotUsed)
{
    installation.initWithRepositories({});
    repository.requireCredentials(user, password, "Varo");
    const QByteArray written = "[General]\nRepositoryUrl=" + urlWithLogin().toUtf8() + "\n";
    writeConfigFile(runner, "\xEF\xBB\xBF" + written);
    const RunResult faulty = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(faulty.exitCode, 1);
    EXPECT_TRUE(faulty.standardOutput.startsWith("Warning: Error reading configuration file. "))
        << faulty.standardOutput.toStdString();
    EXPECT_TRUE(faulty.standardOutput.contains("; nothing is written to the file until then, and no login written "
                                               "in it is used.\n"))
        << faulty.standardOutput.toStdString();
    EXPECT_FALSE(faulty.standardOutput.contains(password)) << faulty.standardOutput.toStdString();
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 0);
    EXPECT_EQ(contentOf(configFilePath(runner)), "\xEF\xBB\xBF" + written);
    EXPECT_FALSE(credentialsFileContent().contains(password.toUtf8()));

    writeConfigFile(runner, written);
    const RunResult mended = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(mended.exitCode, 0) << mended.standardOutput.toStdString() << mended.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);
    expectStoredLogin();
}

} // namespace
} // namespace zentor::support

namespace zentor::support {
namespace {

// A password written as RFC 3986 asks, each blank, ":", "@" and "!" of it
// percent-encoded, is decoded once: it is the password that the server
// gets, given with -c, stored with set-config in either storage (in the
// credentials file as it is decoded), and none of it reaches what other
// users read.
TEST_F(RepositoryLogin, APercentEncodedPasswordIsThePasswordThatTheServerGets)
{
    const QString decoded = "pa ss:w0rd!@x";
    repository.requireCredentials(user, decoded, "Varo");
    installation.initWithRepositories({});
    const QString typed = "http://" + user + ":pa%20ss%3Aw0rd%21%40x@"
                          + repository.url().mid(QStringLiteral("http://").size());
    const QByteArray login = "Basic " + (user + ":" + decoded).toUtf8().toBase64();
    const auto listsAsked = [&] {
        const QVector<test::HttpRequest> requests = repository.requests();
        return std::count_if(requests.cbegin(), requests.cend(), [&](const test::HttpRequest& request) {
            return request.path.endsWith("zentor-metadata.json") && request.header("authorization") == login;
        });
    };
    for (const QStringList& given : {QStringList{"-c", "RepositoryUrl=" + typed},
                                     QStringList{"set-config", "RepositoryUrl", typed},
                                     QStringList{"set-config", "--global", "RepositoryUrl", typed}}) {
        SCOPED_TRACE(given.join(' ').toStdString());
        installation.run({"set-config", "RepositoryUrl", "--unset"});
        installation.run({"set-config", "--global", "RepositoryUrl", "--unset"});
        const auto before = listsAsked();
        const bool forOneRun = given.constFirst() == "-c";
        if (!forOneRun) {
            const RunResult set = installation.run(QStringList{"--format", "plain"} + given);
            ASSERT_EQ(set.exitCode, 0) << set.standardOutput.toStdString() << set.standardError.toStdString();
            EXPECT_TRUE(credentialsFileContent().contains("\"password\": \"pa ss:w0rd!@x\""))
                << credentialsFileContent().toStdString();
        }
        const RunResult update =
            installation.run(QStringList{"--format", "plain"} + (forOneRun ? given : QStringList{}) + QStringList{"update"});
        EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
        EXPECT_EQ(listsAsked() - before, 1);
    }
    EXPECT_FALSE(logs().contains("w0rd")) << logs().toStdString();
    expectTheLoginOutOfOtherUsersReach();
}

} // namespace
} // namespace zentor::support

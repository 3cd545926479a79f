#include "background_server.h"
#include "e2e_support.h"
#include "qt_printers.h"
#include "repository_json.h"
#include "repository_login.h"
#include "runner/interactive_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// How the credentials file keeps the logins of repository URLs: every URL
// that can be stored keeps its login, what cannot be read costs only itself,
// and runs that change it at once or are killed on the way lose nothing.
namespace zentor::support {
namespace {

class CredentialsFile : public RepositoryLogin {
protected:
    const QStringList setting{"--format", "plain", "set-config", "RepositoryUrl"};

    // One "<url> <user> <password>" per entry of the file, sorted.
    QStringList storedEntries() const
    {
        QStringList entries;
        const QJsonArray stored =
            QJsonDocument::fromJson(credentialsFileContent()).object().value("repositories").toArray();
        for (const QJsonValue& entry : stored) {
            const QJsonObject object = entry.toObject();
            entries.append(QStringList{object.value("url").toString(), object.value("user").toString(),
                                       object.value("password").toString()}
                               .join(' '));
        }
        entries.sort();
        return entries;
    }

    // As the user writes it, only for the user to read.
    void writeCredentialsFile(const QByteArray& content) const
    {
        writeFile(credentialsFile(), content);
        ASSERT_TRUE(QFile::setPermissions(credentialsFile(), QFile::ReadOwner | QFile::WriteOwner));
    }

    // What writes of the file that were cut short left beside it.
    QStringList leftOvers() const
    {
        return QDir(applicationDataDirectory(runner))
            .entryList({".zentor.credentials.zentor-unfinished-??????"}, QDir::Files | QDir::Hidden | QDir::System);
    }

    // What the folder of the settings files holds beside them: the files,
    // the lock and the logs, else what a change left.
    QStringList strayEntries() const
    {
        QStringList stray = QDir(applicationDataDirectory(runner))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const char* expected : {"zentor.config", "zentor.credentials", "zentor.credentials.lock", "logs", "system"})
            stray.removeAll(expected);
        return stray;
    }

    QString entryOf(const QString& url) const { return url + " " + user + " " + password; }

    static QStringList sorted(QStringList entries)
    {
        entries.sort();
        return entries;
    }
};

// A URL with a blank or "%20" in its path, given with or without a scheme,
// keeps its login: the file holds it encoded and reads it back, the other
// logins serve on, and the login goes when its URL is unset.
TEST_F(CredentialsFile, EveryUrlThatCanBeStoredKeepsItsLogin)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({});
    const RunResult elsewhere = installation.run(
        setting + QStringList{"http://bob:pw@127.0.0.1:9/a%20b/", "http://carol@127.0.0.1:9/my%20repo", "--global"});
    ASSERT_EQ(elsewhere.exitCode, 0) << elsewhere.standardOutput.toStdString() << elsewhere.standardError.toStdString();
    const RunResult here = installation.run(setting + QStringList{urlWithLogin()});
    ASSERT_EQ(here.exitCode, 0) << here.standardOutput.toStdString() << here.standardError.toStdString();
    EXPECT_EQ(storedEntries(), sorted({"http://127.0.0.1:9/a%20b/ bob pw", "http://127.0.0.1:9/my%20repo/ carol ",
                                       entryOf(repository.url())}));

    const RunResult update = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    const RunResult install = installation.run({"--format", "plain", "install", "lib"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    EXPECT_EQ(install.standardError, "");
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);

    const RunResult unset = installation.run(setting + QStringList{"--unset", "--global"});
    EXPECT_EQ(unset.exitCode, 0) << unset.standardError.toStdString();
    EXPECT_EQ(storedEntries(), QStringList{entryOf(repository.url())});
    expectTheLoginOutOfOtherUsersReach();
}

// Entries as older versions wrote them (the URL decoded, no places named)
// serve and stay, one that logs nobody in is named in the log and goes with
// its URL, and a file that cannot be read at all is named with what to do
// and kept as it is.
TEST_F(CredentialsFile, WhatCannotBeReadCostsOnlyItself)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({repository.url()});
    writeCredentialsFile(R"({"repositories": [
        {"url": "http://127.0.0.1:9/my repo/", "user": "carol", "password": "pc"},
        {"url": "http://127.0.0.1:9/x/", "password": "px"},
        {"url": ")" + repository.url().toUtf8() + R"(", "user": "alice", "password": "secret"}]})");
    const QString unused = credentialsFile()
                           + ": entry 2 needs a URL and a user name and is not used; it goes when its URL is set "
                             "again with a login or unset, or when the file is mended.\n";

    const RunResult update = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    const RunResult install = installation.run({"--format", "plain", "install", "lib"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    EXPECT_TRUE(install.standardError.contains(unused)) << install.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);

    for (const QStringList& change : {QStringList{"127.0.0.1:9/x/", "http://127.0.0.1:9/my%20repo/", "--global"},
                                      QStringList{"--unset", "--global"}}) {
        const RunResult run = installation.run(setting + change);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    }
    // The logins name none of their places: another installation may use
    // them; the one that no change was about stays as it was written.
    EXPECT_EQ(storedEntries(), sorted({"http://127.0.0.1:9/my repo/ carol pc", entryOf(repository.url())}));

    const QByteArray unreadable = "machine 127.0.0.1 login alice password secret\n";
    writeCredentialsFile(unreadable);
    const QString named = credentialsFile() + " is not a credentials file: ";
    const QString whatToDo = ". No login is taken from it or kept in it until it is mended or moved away.";
    const RunResult app = installation.run({"--format", "plain", "install", "app"});
    EXPECT_EQ(app.exitCode, 1);
    // Said once: by the front end, after the login that no file served.
    EXPECT_TRUE(app.standardOutput.contains(named) && app.standardOutput.contains(whatToDo))
        << app.standardOutput.toStdString();
    EXPECT_FALSE(app.standardError.contains(named)) << app.standardError.toStdString();
    const RunResult stored = installation.run(setting + QStringList{"http://bob:pw@127.0.0.1:9/b/"});
    EXPECT_EQ(stored.exitCode, 1);
    // The login that set-config cannot keep is the command's own failure: the
    // front end tells it, standard error not again.
    EXPECT_TRUE(stored.standardOutput.startsWith("Warning: Failed to store the login of http://127.0.0.1:9/b/: " +
                                                 named) &&
                stored.standardOutput.contains(whatToDo))
        << stored.standardOutput.toStdString();
    EXPECT_FALSE(stored.standardError.contains(named)) << stored.standardError.toStdString();
    EXPECT_EQ(credentialsFileContent(), unreadable);
}

// A registry and a credentials file as an earlier version left them: a
// stored repository URL with its login, and a login whose entry names none
// of the places that use it (with an older password). The registry's
// readable copy never shows the login, also while it cannot move (a
// credentials file that cannot be read); the first run that changes the
// registry moves it to the owner-only credentials file before it makes the
// copy; and no change takes away the entry that names no places, which
// another installation uses.
TEST_F(CredentialsFile, WhatAnEarlierVersionLeftLosesNoLoginAndShowsNone)
{
    repository.requireCredentials(user, password, "Varo");
    const RepositoryInstallation two(runner);
    installation.initWithRepositories({});
    two.initWithRepositories({repository.url()});
    const auto sqlite = [](const QString& database, const QString& statement) {
        QProcess process;
        process.start("sqlite3", {database, statement});
        EXPECT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0)
            << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const auto storedUrls = [&sqlite](const QString& database) {
        return sqlite(database, "SELECT value FROM settings WHERE key = 'RepositoryUrl';");
    };
    const QString registry = installation.installDir() + "/zentor.registry";
    const QString copy = registry + ".readable";
    sqlite(registry, "INSERT INTO settings (key, value) VALUES ('RepositoryUrl', '" + urlWithLogin() + "');");
    const QStringList changeOfTheRegistry{"--format", "plain", "set-config", "StderrLogLevel", "warning"};

    const QByteArray unreadable = "machine 127.0.0.1 login alice password secret\n";
    writeCredentialsFile(unreadable);
    const RunResult unmoved = installation.run(changeOfTheRegistry);
    EXPECT_EQ(unmoved.exitCode, 0) << unmoved.standardError.toStdString();
    EXPECT_EQ(storedUrls(registry), urlWithLogin() + "\n");
    EXPECT_EQ(storedUrls(copy), repository.url() + "\n");
    EXPECT_EQ(credentialsFileContent(), unreadable);

    const QByteArray earlier = R"({"repositories": [{"url": ")" + repository.url().toUtf8()
                               + R"(", "user": "alice", "password": "stale"}]})";
    writeCredentialsFile(earlier);
    const RunResult moved = installation.run(changeOfTheRegistry);
    EXPECT_EQ(moved.exitCode, 0) << moved.standardError.toStdString();
    EXPECT_EQ(storedUrls(registry), repository.url() + "\n");
    EXPECT_EQ(storedUrls(copy), repository.url() + "\n");
    expectStoredLogin();
    EXPECT_FALSE(credentialsFileContent().contains("usedBy")) << credentialsFileContent().toStdString();

    const RunResult left = installation.run(setting + QStringList{"--unset"});
    EXPECT_EQ(left.exitCode, 0) << left.standardError.toStdString();
    EXPECT_EQ(storedEntries(), QStringList{entryOf(repository.url())});
    const RunResult update = two.run({"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);
    expectTheLoginOutOfOtherUsersReach();
}

// A readable copy that an earlier version made shows the login that the
// registry's URL holds. The first run of the owner that opens the registry,
// a reading one as well, takes the copy from other users at once, before
// its command is done, and makes it anew at its end, without the login.
TEST_F(CredentialsFile, AnEarlierVersionsCopyThatShowsALoginIsWithheldAtOnce)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no pause places in this build";
#endif
    installation.initWithRepositories({repository.url()});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    ASSERT_EQ(installation.run({"install", "lib"}).exitCode, 0);
    const QString registry = installation.installDir() + "/zentor.registry";
    const QString copy = registry + ".readable";
    const auto sqlite = [](const QString& database, const QString& statement) {
        QProcess process;
        process.start("sqlite3", {database, statement});
        ASSERT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0)
            << process.readAllStandardError().toStdString();
    };
    sqlite(registry, "UPDATE settings SET value = '" + urlWithLogin() + "' WHERE key = 'RepositoryUrl';");
    const QFileDevice::Permissions everyoneReads =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    const QList<QStringList> commands{{"get-config"}, {"search"}, {"show", "lib"}, {"history"}, {"check"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        // As the earlier version left it: the registry whole, for everyone.
        QFile::remove(copy);
        sqlite(registry, ".backup '" + copy + "'");
        sqlite(copy, "PRAGMA journal_mode = DELETE;");
        ASSERT_TRUE(QFile::setPermissions(copy, everyoneReads));
        ASSERT_TRUE(contentOf(copy).contains(password.toUtf8()));

        const auto paused = runner.start(installation.at(QStringList{"--format", "plain"} + command),
                                         {.environment = {{"ZENTOR_TEST_PAUSE_AT", "run-over"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(paused->processId()); }, 60'000));
        EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        ASSERT_EQ(::kill(pid_t(paused->processId()), SIGCONT), 0);
        const RunResult done = paused->finish();

        EXPECT_EQ(done.exitCode, 0) << done.standardOutput.toStdString() << done.standardError.toStdString();
        EXPECT_EQ(QFile::permissions(copy), everyoneReads);
        EXPECT_FALSE(contentOf(copy).contains(password.toUtf8()));
    }
}

// A change that another one finds under way, its new file written and not
// yet in place, waits until that one is done; then both logins are kept.
TEST_F(CredentialsFile, AChangeWaitsForTheOneUnderWay)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no pause places in this build";
#endif
    installation.initWithRepositories({});
    const QString first = "http://x:pX@127.0.0.1:9/x/";
    const QString second = "http://y:pY@127.0.0.1:9/y/";

    const auto paused = runner.start(installation.at(setting + QStringList{first}),
                                     {.environment = {{"ZENTOR_TEST_PAUSE_AT", "owner-only-file-written"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(paused->processId()); }, 60'000));
    const auto waiting = runner.start(installation.at(setting + QStringList{second, "--global"}));
    EXPECT_TRUE(waiting->stillRunsAfter(1000));
    ASSERT_EQ(::kill(pid_t(paused->processId()), SIGCONT), 0);

    EXPECT_EQ(paused->finish().exitCode, 0);
    EXPECT_EQ(waiting->finish().exitCode, 0);
    EXPECT_EQ(storedEntries(), QStringList({"http://127.0.0.1:9/x/ x pX", "http://127.0.0.1:9/y/ y pY"}));
}

// An update that found a login in a hand-written URL moves it under the lock
// by the URL as it stands then: a set-config that replaced the URL meanwhile
// stays, rather than being written over with the URL the update read first.
TEST_F(CredentialsFile, AnUpdateMovingALoginKeepsAURLSetMeanwhile)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no pause places in this build";
#endif
    installation.initWithRepositories({});
    writeConfigFile(runner, "[General]\nRepositoryUrl=http://x:pX@127.0.0.1:9/x/\n");

    const auto paused = runner.start(installation.at({"--format", "plain", "update"}),
                                     {.environment = {{"ZENTOR_TEST_PAUSE_AT", "stored-logins-found"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(paused->processId()); }, 60'000));
    const RunResult replaced = installation.run(setting + QStringList{"http://127.0.0.1:9/y/", "--global"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.standardOutput.toStdString();
    ASSERT_EQ(::kill(pid_t(paused->processId()), SIGCONT), 0);
    paused->finish();

    QFile config(configFilePath(runner));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), "[General]\nRepositoryUrl=http://127.0.0.1:9/y/\n");
    EXPECT_EQ(storedEntries(), QStringList());
}

// Two runs changing logins at once, one in the registry and one in
// zentor.config, round after round, keep both: each change of the files
// waits for the other, and each judges the logins by the URLs the other
// stored.
TEST_F(CredentialsFile, TwoRunsChangingLoginsAtOnceLoseNone)
{
    installation.initWithRepositories({});
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE(round);
        const QString folder = QString::number(round);
        const auto first = runner.start(
            installation.at(setting + QStringList{"http://x:pX@127.0.0.1:9/x" + folder + "/"}));
        const auto second = runner.start(
            installation.at(setting + QStringList{"http://y:pY@127.0.0.1:9/y" + folder + "/", "--global"}));
        const RunResult firstResult = first->finish();
        const RunResult secondResult = second->finish();
        ASSERT_EQ(firstResult.exitCode, 0) << firstResult.standardError.toStdString();
        ASSERT_EQ(secondResult.exitCode, 0) << secondResult.standardError.toStdString();
        // Each replaces the login of its earlier URL.
        ASSERT_EQ(storedEntries(), QStringList({"http://127.0.0.1:9/x" + folder + "/ x pX",
                                                "http://127.0.0.1:9/y" + folder + "/ y pY"}));
    }
}

// A change killed as its new file takes the name leaves the file as it was,
// and its new file beside it, which only the user may read; the next change
// removes that. A killed unset keeps the login it was to remove until the
// next change, which finds that no stored URL uses it any more.
TEST_F(CredentialsFile, WhatAChangeKilledAtItsRenameLeftGoesWithTheNext)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop places in this build";
#endif
    installation.initWithRepositories({});
    ASSERT_EQ(installation.run(setting + QStringList{urlWithLogin()}).exitCode, 0);
    const RunOptions killedAtRename{.environment = {{"ZENTOR_TEST_STOP_AT", "owner-only-file-written"}}};

    for (const QString change : {"http://bob:pb@127.0.0.1:9/b/", "--unset"}) {
        SCOPED_TRACE(change.toStdString());
        const RunResult killed = installation.run(setting + QStringList{change}, killedAtRename);
        ASSERT_TRUE(killed.crashed);
        EXPECT_EQ(storedEntries(), QStringList{entryOf(repository.url())});
        const QStringList left = leftOvers();
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(QDir(applicationDataDirectory(runner)).filePath(left.first())).constData(),
                          &status),
                  0);
        EXPECT_EQ(status.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(status.st_uid, ::geteuid());
    }

    const RunResult next = installation.run(setting + QStringList{"http://carol:pc@127.0.0.1:9/c/", "--global"});
    EXPECT_EQ(next.exitCode, 0) << next.standardError.toStdString();
    EXPECT_EQ(leftOvers(), QStringList());
    EXPECT_EQ(strayEntries(), QStringList());
    EXPECT_EQ(storedEntries(), QStringList{"http://127.0.0.1:9/c/ carol pc"});
    expectTheLoginOutOfOtherUsersReach();
}

// A change notes the logins it stores and the places that use them before
// it stores its URLs, and forgets once they are stored. Killed between the
// two, it leaves what the next change, in either storage, completes: a login
// that its storage still uses stays, one that no stored URL uses any more
// goes, and nothing stays beside the files.
TEST_F(CredentialsFile, AChangeKilledBetweenItsStepsIsCompletedByTheNext)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop places in this build";
#endif
    const QString alice = "http://alice:pa@127.0.0.1:9/a/";
    const QString carol = "http://carol:pc@127.0.0.1:9/c/";
    const QString aliceEntry = "http://127.0.0.1:9/a/ alice pa";
    const QString bobEntry = "http://127.0.0.1:9/b/ bob pb";
    const QString carolEntry = "http://127.0.0.1:9/c/ carol pc";
    const struct {
        const char* name;
        QString change;
        const char* stopAt;
        QStringList kept;
    } cases[] = {
        {.name = "replaced by a URL without a login, killed before it is stored", .change = "http://127.0.0.1:9/x/",
         .stopAt = "repository-logins-recorded", .kept = {aliceEntry, carolEntry}},
        {.name = "replaced by a URL without a login, killed once it is stored", .change = "http://127.0.0.1:9/x/",
         .stopAt = "repository-urls-stored", .kept = {carolEntry}},
        {.name = "replaced by another login, killed before it is stored", .change = "http://bob:pb@127.0.0.1:9/b/",
         .stopAt = "repository-logins-recorded", .kept = {aliceEntry, carolEntry}},
        {.name = "replaced by another login, killed once it is stored", .change = "http://bob:pb@127.0.0.1:9/b/",
         .stopAt = "repository-urls-stored", .kept = {bobEntry, carolEntry}},
        {.name = "unset, killed before it is stored", .change = "--unset", .stopAt = "repository-logins-recorded",
         .kept = {aliceEntry, carolEntry}},
        {.name = "unset, killed once it is stored", .change = "--unset", .stopAt = "repository-urls-stored",
         .kept = {carolEntry}},
    };
    installation.initWithRepositories({});
    for (const auto& each : cases) {
        for (const bool global : {false, true}) {
            SCOPED_TRACE(std::string(each.name) + (global ? " in zentor.config" : " in the registry"));
            const QStringList storage = global ? QStringList{"--global"} : QStringList{};
            const QStringList otherStorage = global ? QStringList{} : QStringList{"--global"};
            ASSERT_EQ(installation.run(setting + QStringList{"--unset"}).exitCode, 0);
            ASSERT_EQ(installation.run(setting + QStringList{"--unset", "--global"}).exitCode, 0);
            ASSERT_EQ(storedEntries(), QStringList());
            ASSERT_EQ(installation.run(setting + QStringList{alice} + storage).exitCode, 0);

            const RunResult killed = installation.run(setting + QStringList{each.change} + storage,
                                                      {.environment = {{"ZENTOR_TEST_STOP_AT", each.stopAt}}});
            ASSERT_TRUE(killed.crashed);
            EXPECT_TRUE(storedEntries().contains(aliceEntry));

            const RunResult next = installation.run(setting + QStringList{carol} + otherStorage);
            EXPECT_EQ(next.exitCode, 0) << next.standardError.toStdString();
            EXPECT_EQ(storedEntries(), sorted(each.kept));
            EXPECT_EQ(strayEntries(), QStringList());
        }
    }
}

// The credentials file serves every installation of the user: each keeps
// the logins of its own URLs whatever the other sets, a repository that both
// use keeps its login until the last of them leaves it, and a change of one
// that was killed is completed by that installation's next change, never by
// the other's, which does not see its URLs.
TEST_F(CredentialsFile, TwoInstallationsOfOneUserKeepTheirLogins)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop places in this build";
#endif
    PackageRepository second;
    second.publish({.name = "tool", .files = {{"InstallDirectory/tool/tool.txt", "tool"}}});
    second.requireCredentials("bob", "pw-two", "Varo");
    repository.requireCredentials(user, password, "Varo");
    QUrl secondWithLogin(second.url());
    secondWithLogin.setUserName("bob");
    secondWithLogin.setPassword("pw-two");
    const QString aliceEntry = entryOf(repository.url());
    const QString bobEntry = second.url() + " bob pw-two";
    const RepositoryInstallation& one = installation;
    const RepositoryInstallation two(runner);
    one.initWithRepositories({});
    two.initWithRepositories({});
    const auto set = [&](const RepositoryInstallation& where, const QStringList& values, const RunOptions& options = {}) {
        const RunResult run = where.run(setting + values, options);
        EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    };
    const auto updates = [&](const RepositoryInstallation& where) {
        const RunResult update = where.run({"--format", "plain", "update"});
        EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    };

    set(one, {urlWithLogin()});
    set(two, {secondWithLogin.toString()});
    set(one, {urlWithLogin()});
    EXPECT_EQ(storedEntries(), sorted({aliceEntry, bobEntry}));
    updates(one);
    updates(two);
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 1);

    // One repository in both: the first to leave it keeps the other's login.
    set(two, {second.url(), repository.url()});
    set(one, {"--unset"});
    EXPECT_EQ(storedEntries(), sorted({aliceEntry, bobEntry}));
    updates(two);
    EXPECT_EQ(requestsWithLogin("/zentor-metadata.json"), 2);

    // Killed once its URL is stored: the other installation's change leaves
    // the login, which only two's next change may judge, and that one forgets it.
    const RunOptions killedOnceStored{.environment = {{"ZENTOR_TEST_STOP_AT", "repository-urls-stored"}}};
    ASSERT_TRUE(two.run(setting + QStringList{repository.url()}, killedOnceStored).crashed);
    set(one, {"http://127.0.0.1:9/one/"});
    EXPECT_EQ(storedEntries(), sorted({aliceEntry, bobEntry}));
    set(two, {repository.url()});
    EXPECT_EQ(storedEntries(), QStringList{aliceEntry});

    // Killed before its URLs are stored: the login that two still uses stays.
    const RunOptions killedBeforeStored{.environment = {{"ZENTOR_TEST_STOP_AT", "repository-logins-recorded"}}};
    ASSERT_TRUE(two.run(setting + QStringList{"--unset"}, killedBeforeStored).crashed);
    set(one, {"--unset"});
    set(two, {repository.url(), "http://127.0.0.1:9/two/"});
    EXPECT_EQ(storedEntries(), QStringList{aliceEntry});
    updates(two);

    set(two, {"--unset"});
    EXPECT_EQ(storedEntries(), QStringList());
    expectTheLoginOutOfOtherUsersReach();
}

// A change of zentor.config killed as its new file takes the name leaves the
// file as it was and the new one beside it, owner-only under a name of the
// program's, which the next change removes, whichever storage it changes:
// nothing stays for good.
TEST_F(CredentialsFile, WhatAConfigurationChangeKilledAtItsRenameLeftGoesWithTheNext)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop places in this build";
#endif
    installation.initWithRepositories({});
    ASSERT_EQ(installation.run(setting + QStringList{"http://127.0.0.1:9/kept/", "--global"}).exitCode, 0);
    const QByteArray before = contentOf(configFilePath(runner));
    const RunOptions killedAtRename{.environment = {{"ZENTOR_TEST_STOP_AT", "config-file-written"}}};

    for (const QStringList& killedChange : {setting + QStringList{"http://127.0.0.1:9/new/", "--global"},
                                            QStringList{"set-config", "LoggingRules", "a.debug=true", "--global"},
                                            setting + QStringList{"--unset", "--global"}}) {
        SCOPED_TRACE(killedChange.join(' ').toStdString());
        const RunResult killed = installation.run(killedChange, killedAtRename);
        ASSERT_TRUE(killed.crashed);
        EXPECT_EQ(contentOf(configFilePath(runner)), before);
        const QStringList left = strayEntries();
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        EXPECT_TRUE(left.first().startsWith(".zentor.config.zentor-unfinished-")) << left.first().toStdString();
        const QFileInfo file(QDir(applicationDataDirectory(runner)).filePath(left.first()));
        EXPECT_TRUE(file.isFile() && !file.isSymLink());
        EXPECT_EQ(file.permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther | QFile::WriteGroup),
                  QFile::Permissions());

        const RunResult next = installation.run(setting + QStringList{"http://127.0.0.1:9/registry/"});
        EXPECT_EQ(next.exitCode, 0) << next.standardError.toStdString();
        EXPECT_EQ(strayEntries(), QStringList());
        EXPECT_EQ(contentOf(configFilePath(runner)), before);
    }
}

// The user's copies of the file beside it stay through every change,
// whatever their name, and so does what older versions left: a change removes
// only what a change made and left.
TEST_F(CredentialsFile, AChangeKeepsTheUsersCopiesOfTheFile)
{
    installation.initWithRepositories({});
    ASSERT_EQ(installation.run(setting + QStringList{"http://alice:pw1@127.0.0.1:9/repoA/"}).exitCode, 0);
    const QByteArray copied = credentialsFileContent();
    const QDir folder(applicationDataDirectory(runner));
    const QStringList copies{"zentor.credentials.backup", "zentor.credentials.BACKUP", "zentor.credentials.orig01",
                             "zentor.credentials.saved1", "zentor.credentials.bak",    "zentor.credentials.old.txt",
                             "zentor.credentials.Ab12Cd", "zentor.config.backup"};
    for (const QString& name : copies) {
        QProcess copy;
        copy.start("cp", {"-p", credentialsFile(), folder.filePath(name)});
        ASSERT_TRUE(copy.waitForFinished() && copy.exitCode() == 0) << name.toStdString();
    }

    for (const QStringList& change : {QStringList{"http://bob:pw2@127.0.0.1:9/repoB/"},
                                      QStringList{"http://carol:pw3@127.0.0.1:9/repoC/", "--global"},
                                      QStringList{"--unset"}}) {
        const RunResult run = installation.run(setting + change);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    }
    EXPECT_EQ(storedEntries(), QStringList{"http://127.0.0.1:9/repoC/ carol pw3"});
    QStringList stray = strayEntries();
    stray.sort();
    QStringList expected = copies;
    expected.sort();
    EXPECT_EQ(stray, expected);
    for (const QString& name : copies)
        EXPECT_EQ(contentOf(folder.filePath(name)), copied) << name.toStdString();
}

// What the file holds beyond what zentor reads is written back as it stands
// when a change rewrites it: keys of its own, a login's other keys, and an
// entry whose password is no text, which logs nobody in and is never taken
// for an empty password.
TEST_F(CredentialsFile, ARewriteKeepsWhatItDoesNotUnderstand)
{
    repository.requireCredentials(user, password, "Varo");
    installation.initWithRepositories({repository.url()});
    writeCredentialsFile(R"({"version": 2, "repositories": [
        {"url": ")" + repository.url().toUtf8() + R"(", "user": "alice", "password": "secret", "note": "work"},
        {"url": "http://127.0.0.1:9/n/", "user": "n", "password": 1234}]})");

    const RunResult set = installation.run(
        setting + QStringList{"http://127.0.0.1:9/n/", "http://bob:pb@127.0.0.1:9/b/", "--global"});
    EXPECT_EQ(set.exitCode, 0) << set.standardError.toStdString();
    EXPECT_TRUE(set.standardError.contains(credentialsFile()
                                           + ": entry 2 holds a password that is not a text and is not used"))
        << set.standardError.toStdString();

    const QJsonObject document = QJsonDocument::fromJson(credentialsFileContent()).object();
    EXPECT_EQ(document.value("version"), QJsonValue(2));
    const QJsonArray entries = document.value("repositories").toArray();
    ASSERT_EQ(entries.size(), 3) << credentialsFileContent().toStdString();
    EXPECT_EQ(entries[0].toObject().value("note"), QJsonValue("work"));
    EXPECT_EQ(entries[0].toObject().value("password"), QJsonValue("secret"));
    EXPECT_EQ(entries[1].toObject(), (QJsonObject{{"url", "http://127.0.0.1:9/n/"}, {"user", "n"}, {"password", 1234},
                                                  {"usedBy", QJsonArray{"zentor.config"}}}));

    const RunResult update = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
    const RunResult install = installation.run({"--format", "plain", "install", "lib"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString() << install.standardError.toStdString();
    EXPECT_EQ(requestsWithLogin(PackageRepository::fileName("lib", "1.0.0")), 1);
}

// A repository is one entry whatever the spelling of its URL: set again with
// its scheme's own port named or not, the scheme in capitals or not, its
// login replaces the one it had, update sends the new one, and unset leaves
// none behind.
TEST_F(CredentialsFile, OneRepositoryKeepsOneLoginWhateverItsSpelling)
{
    // The scheme's own port, on an address of the loopback range that no
    // other test takes.
    const QString host = QStringLiteral("127.%1.%2.%3")
                             .arg(QRandomGenerator::global()->bounded(1, 255))
                             .arg(QRandomGenerator::global()->bounded(0, 256))
                             .arg(QRandomGenerator::global()->bounded(1, 255));
    test::BackgroundServer server(
        [](test::LoopbackServer& loopback) {
            loopback.serveBytes("/repo/zentor-metadata.json", test::repositoryMetadataJson({}));
            loopback.requireBasicAuth("/repo/zentor-metadata.json", "alice", "new", "Varo");
        },
        test::LoopbackServer::Security::Plain, {.address = QHostAddress(host), .port = 80});
    bool listening = false;
    server.withServer([&](test::LoopbackServer& loopback) { listening = loopback.isListening(); });
    if (!listening)
        GTEST_SKIP() << "port 80 of " << host.toStdString() << " cannot be bound here";
    const auto loginsSent = [&server] {
        QStringList logins;
        server.withServer([&](test::LoopbackServer& loopback) {
            for (const test::HttpRequest& request : loopback.requests()) {
                if (!request.header("authorization").isEmpty())
                    logins.append(QString::fromUtf8(QByteArray::fromBase64(request.header("authorization").mid(6))));
            }
        });
        logins.removeDuplicates();
        return logins;
    };

    installation.initWithRepositories({});
    const struct {
        QString first;
        QString second;
    } spellings[] = {
        {.first = "http://alice:old@" + host + "/repo/", .second = "http://alice:new@" + host + ":80/repo/"},
        {.first = "HTTP://alice:old@" + host + ":80/repo/", .second = "http://alice:new@" + host + "/repo/"},
    };
    for (const auto& each : spellings) {
        SCOPED_TRACE(each.first.toStdString());
        for (const QString& url : {each.first, each.second}) {
            const RunResult set = installation.run(setting + QStringList{url});
            ASSERT_EQ(set.exitCode, 0) << set.standardError.toStdString();
        }
        EXPECT_EQ(storedEntries(), QStringList{"http://" + host + "/repo/ alice new"});

        const RunResult update = installation.run({"--format", "plain", "update"});
        EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
        EXPECT_EQ(loginsSent(), QStringList{"alice:new"});

        const RunResult unset = installation.run(setting + QStringList{"--unset"});
        EXPECT_EQ(unset.exitCode, 0) << unset.standardError.toStdString();
        EXPECT_EQ(storedEntries(), QStringList());
    }
}

// A server's URL without a path, written by hand into zentor.config with a
// login, is its root folder wherever repositories are compared: update moves
// the login to the credentials file for that folder and leaves the URL as it
// was written, the login serves it, and a later change of the registry's URLs
// keeps the login that zentor.config still uses.
TEST_F(CredentialsFile, AServersUrlWithoutAPathIsItsRootFolder)
{
    test::BackgroundServer server([](test::LoopbackServer& loopback) {
        loopback.serveBytes("/zentor-metadata.json", test::repositoryMetadataJson({}));
        loopback.requireBasicAuth("/zentor-metadata.json", "alice", "pw", "Varo");
    });
    QString root = server.url("/").toString();
    root.chop(1);
    const auto authorizedRequests = [&server] {
        int count = 0;
        server.withServer([&count](test::LoopbackServer& loopback) {
            for (const test::HttpRequest& request : loopback.requests())
                count += request.header("authorization") == "Basic " + QByteArray("alice:pw").toBase64();
        });
        return count;
    };
    installation.initWithRepositories({});
    writeConfigFile(runner, "[General]\nRepositoryUrl=" + QString(root).replace("http://", "http://alice:pw@").toUtf8()
                                + "\n");

    const RunResult moved = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(moved.exitCode, 0) << moved.standardOutput.toStdString() << moved.standardError.toStdString();
    EXPECT_EQ(contentOf(configFilePath(runner)), "[General]\nRepositoryUrl=" + root.toUtf8() + "\n");
    EXPECT_EQ(storedEntries(), QStringList{root + "/ alice pw"});

    for (const QStringList& change : {QStringList{"http://127.0.0.2/other/"}, QStringList{"--unset"}}) {
        const RunResult changed = installation.run(setting + change);
        EXPECT_EQ(changed.exitCode, 0) << changed.standardOutput.toStdString() << changed.standardError.toStdString();
        EXPECT_EQ(storedEntries(), QStringList{root + "/ alice pw"});
    }
    const RunResult served = installation.run({"--format", "plain", "update"});
    EXPECT_EQ(served.exitCode, 0) << served.standardOutput.toStdString() << served.standardError.toStdString();
    EXPECT_EQ(authorizedRequests(), 2);
}

} // namespace
} // namespace zentor::support

#include "e2e_support.h"
#include "qt_printers.h"
#include "repository_login.h"
#include "runner/interactive_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
            .entryList({"zentor.credentials.??????"}, QDir::Files | QDir::Hidden | QDir::System);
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
        setting + QStringList{"http://bob:pw@127.0.0.1:9/a%20b/", "carol@127.0.0.1:9/my repo", "--global"});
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

// Entries as older versions wrote them (the URL decoded) serve, one that
// logs nobody in is named in the log and goes with its URL, and a file that
// cannot be read at all is named with what to do and kept as it is.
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
    EXPECT_EQ(storedEntries(), QStringList{entryOf(repository.url())});

    const QByteArray unreadable = "machine 127.0.0.1 login alice password secret\n";
    writeCredentialsFile(unreadable);
    const QString named = credentialsFile() + " is not a credentials file: ";
    const QString whatToDo = ". No login is taken from it or kept in it until it is mended or moved away.";
    const RunResult app = installation.run({"--format", "plain", "install", "app"});
    EXPECT_EQ(app.exitCode, 1);
    EXPECT_TRUE(app.standardError.contains(named) && app.standardError.contains(whatToDo))
        << app.standardError.toStdString();
    const RunResult stored = installation.run(setting + QStringList{"http://bob:pw@127.0.0.1:9/b/"});
    EXPECT_EQ(stored.exitCode, 1);
    EXPECT_TRUE(stored.standardError.contains(named) && stored.standardError.contains(whatToDo))
        << stored.standardError.toStdString();
    EXPECT_EQ(credentialsFileContent(), unreadable);
}

// A change that another one finds under way, its new file written and not
// yet in place, waits until that one is done; then both logins are kept.
TEST_F(CredentialsFile, AChangeWaitsForTheOneUnderWay)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no pause places in this build";
#endif
    RepositoryInstallation other(runner);
    installation.initWithRepositories({});
    other.initWithRepositories({});
    const QString first = "http://x:pX@127.0.0.1:9/x/";
    const QString second = "http://y:pY@127.0.0.1:9/y/";

    const auto paused = runner.start(installation.at(setting + QStringList{first}),
                                     {.environment = {{"ZENTOR_TEST_PAUSE_AT", "owner-only-file-written"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(paused->processId()); }, 60'000));
    const auto waiting = runner.start(other.at(setting + QStringList{second}));
    EXPECT_TRUE(waiting->stillRunsAfter(1000));
    ASSERT_EQ(::kill(pid_t(paused->processId()), SIGCONT), 0);

    EXPECT_EQ(paused->finish().exitCode, 0);
    EXPECT_EQ(waiting->finish().exitCode, 0);
    EXPECT_EQ(storedEntries(), QStringList({"http://127.0.0.1:9/x/ x pX", "http://127.0.0.1:9/y/ y pY"}));
}

// Two installations of one user changing their logins at once, round after
// round, keep both: each change of the file waits for the other.
TEST_F(CredentialsFile, TwoRunsChangingLoginsAtOnceLoseNone)
{
    RepositoryInstallation other(runner);
    installation.initWithRepositories({});
    other.initWithRepositories({});
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE(round);
        const QString folder = QString::number(round);
        const auto first = runner.start(
            installation.at(setting + QStringList{"http://x:pX@127.0.0.1:9/x" + folder + "/"}));
        const auto second = runner.start(other.at(setting + QStringList{"http://y:pY@127.0.0.1:9/y" + folder + "/"}));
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
// removes that. A killed unset keeps the login it was to remove: it was not
// done yet.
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
    EXPECT_EQ(storedEntries(), sorted({"http://127.0.0.1:9/c/ carol pc", entryOf(repository.url())}));
    expectTheLoginOutOfOtherUsersReach();
}

} // namespace
} // namespace zentor::support

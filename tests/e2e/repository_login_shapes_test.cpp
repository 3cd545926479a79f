#include "background_server.h"
#include "e2e_support.h"
#include "file_holder.h"
#include "qt_printers.h"
#include "registry_reader.h"
#include "repository_login.h"
#include "scratch_database.h"
#include "util/repository_url_check.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

// Repository URLs whose login cannot be split off, and the shapes of "@"
// that a URL reader takes for one: none of them brings the login into what
// other users read.
namespace zentor::support {
namespace {

class RepositoryLoginShapes : public RepositoryLogin {
protected:
    // The program's get-config of the installation as the other user runs
    // it, who reads the registry's copy.
    RunResult otherUsersSetting() const
    {
        return OtherUserRuns(runner).run(installation.at({"--format", "plain", "get-config", "RepositoryUrl"}));
    }
};

// Given for one run, a repository URL is checked as set-config checks it: a
// login that stays in the address is refused, with exit status 1, before
// anything is fetched, and so is a login before a host or port at fault, for
// that fault; the log of a run with every line written holds no trace of
// either.
TEST_F(RepositoryLoginShapes, AnOverrideIsRefusedBeforeAnythingIsFetchedOrLogged)
{
    installation.initWithRepositories({repository.url()});
    const struct {
        QString value;
        QString shown;
        QString fault = "holds a login that cannot be told apart from the address";
    } refused[] = {
        {.value = "alice:secret@127.0.0.1/varo/", .shown = "***@127.0.0.1/varo/"},
        {.value = "http://alice:secret@127.0.0.1:8O80/varo/",
         .shown = "http://***/varo/",
         .fault = "is not a valid address: its port is not a number from 0 to 65535 in digits alone"},
        {.value = "http://alice:secret@127.0 0.1/varo/",
         .shown = "http://***@127.0 0.1/varo/",
         .fault = "is not a valid address: its host holds a blank, which no host name holds"},
        {.value = "http://alice:secret@[::1/varo/", .shown = "http://***@[::1/varo/"},
        {.value = "https://alice:secret\uFF20127.0.0.1/varo/", .shown = "https://***\uFF20127.0.0.1/varo/"},
        {.value = "https://alice:secret\uFE6B127.0.0.1/varo/", .shown = "https://***\uFE6B127.0.0.1/varo/"},
        {.value = "https://alice:#secret@127.0.0.1/varo/", .shown = "https://***@127.0.0.1/varo/"},
        {.value = "http://http://alice:s?secret@127.0.0.1/varo/", .shown = "http://***@127.0.0.1/varo/"},
        {.value = "http://alice:secret://x@127.0.0.1/varo/", .shown = "http://***@127.0.0.1/varo/"},
        {.value = "http://127.0.0.1/a/,http://alice:secret@127.0.0.1/b/", .shown = "http://***@127.0.0.1/b/"},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.value.toStdString());
        for (const QStringList& command : {QStringList{"update"}, QStringList{"download", "lib"}}) {
            const RunResult run = installation.run(
                allLogging + QStringList{"-c", "RepositoryUrl=" + each.value, "--format", "plain"} + command);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "");
            EXPECT_TRUE(run.standardError.startsWith("The repository URL \"" + each.shown + "\" " + each.fault
                                                     + "; nothing was done. It is the value of RepositoryUrl given "
                                                       "with -c: "))
                << run.standardError.toStdString();
        }
    }
    EXPECT_EQ(repository.requests().size(), 0);
    const QString logged = logs();
    EXPECT_FALSE(logged.contains(password)) << logged.toStdString();
    expectTheLoginOutOfOtherUsersReach();
}

// URLs that older versions stored with the login where the URL takes it for
// its scheme, its path or a local path are refused before anything is
// fetched, the first of them shown as typed with its login hidden, and no
// line of the log holds the login.
TEST_F(RepositoryLoginShapes, AStoredUrlThatHoldsItsLoginInItsAddressIsFetchedNowhere)
{
    installation.initWithRepositories({});
    const QUrl served(repository.url());
    const QString server = "http://127.0.0.1:" + QString::number(served.port());
    const struct {
        QStringList stored;
        QString shown;
    } refused[] = {
        {.stored = {"alice:secret@127.0.0.1/varo/", server + "//alice:secret@x/varo/", "file:////alice:secret@x/varo/"},
         .shown = "***@127.0.0.1/varo/"},
        {.stored = {server + "//alice:secret@x/varo/"}, .shown = "http://***@x/varo/"},
        {.stored = {"file:////alice:secret@x/varo/"}, .shown = "file://***@x/varo/"},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.stored.join(", ").toStdString());
        QSettings(configFilePath(runner), QSettings::IniFormat).setValue("RepositoryUrl", each.stored);

        const RunResult update = installation.run(allLogging + QStringList{"--format", "plain", "update"});

        EXPECT_EQ(update.exitCode, 1) << update.standardOutput.toStdString();
        EXPECT_TRUE(update.standardOutput.startsWith(
            "Warning: The repository URL \"" + each.shown
            + "\" holds a login that cannot be told apart from the address; nothing was done. It is the value of "
              "RepositoryUrl in the configuration file"))
            << update.standardOutput.toStdString();
        EXPECT_FALSE(update.standardError.contains(password)) << update.standardError.toStdString();
    }
    EXPECT_EQ(repository.requests().size(), 0);
    const QString logged = logs();
    EXPECT_FALSE(logged.contains(password)) << logged.toStdString();
    EXPECT_FALSE(logged.contains("Downloading from")) << logged.toStdString();
}

// A login that does not come off with the URL's own is refused in either
// storage and reaches neither the registry's copy nor the configuration file
// nor the log of a run with every line written (its command line included)
// nor what the other user's get-config shows: one whose "@" or ":" is one
// that IDNA makes of another character, or its encoding; one that a reader
// takes for a host with an empty port, or for a path, query or fragment
// behind a scheme typed twice; a second URL's login in the value. Such a
// value that an older version stored is shown to them without its login.
TEST_F(RepositoryLoginShapes, NoShapeOfALoginThatDoesNotComeOffLetsItThrough)
{
    installation.initWithRepositories({repository.url()});
    const QStringList setting{"--format", "plain", "set-config", "RepositoryUrl"};
    const struct {
        QString value;
        QString shown;
    } refused[] = {
        {.value = "https://alice:secret\uFF20repo.example/varo/", .shown = "https://***\uFF20repo.example/varo/"},
        {.value = "https://alice:secret\uFE6Brepo.example/varo/", .shown = "https://***\uFE6Brepo.example/varo/"},
        {.value = "alice:secret\uFF20repo.example/varo/", .shown = "***\uFF20repo.example/varo/"},
        {.value = "alice\uFF1Asecret\uFE6Brepo.example/varo/", .shown = "***\uFE6Brepo.example/varo/"},
        {.value = "https://alice:secret%40repo.example/varo/", .shown = "https://***%40repo.example/varo/"},
        {.value = "alice:secret%EF%BC%A0repo.example/varo/", .shown = "***%EF%BC%A0repo.example/varo/"},
        {.value = "http://alice%EF%BC%9Asecret%EF%BC%A0repo.example/", .shown = "http://***%EF%BC%A0repo.example/"},
        {.value = "alice\u2A74secret\uFF20repo.example/varo/", .shown = "***\uFF20repo.example/varo/"},
        {.value = "https://alice:#secret@repo.example/varo/", .shown = "https://***@repo.example/varo/"},
        {.value = "https://alice:?secret@repo.example/varo/", .shown = "https://***@repo.example/varo/"},
        {.value = "https://alice:/secret@repo.example/varo/", .shown = "https://***@repo.example/varo/"},
        {.value = "http://http://alice:s?secret@repo.example/varo/", .shown = "http://***@repo.example/varo/"},
        {.value = "https://https://alice:x#secret@repo.example/r/", .shown = "https://***@repo.example/r/"},
        {.value = "http://alice:secret://x@repo.example/varo/", .shown = "http://***@repo.example/varo/"},
        {.value = "http://repo.example/a/,http://alice:secret@repo.example/b/", .shown = "http://***@repo.example/b/"},
        {.value = "http://repo.example/a/;http://alice:secret@repo.example/b/", .shown = "http://***@repo.example/b/"},
    };
    for (const auto& each : refused) {
        for (const QStringList& storage : {QStringList{}, QStringList{"--global"}}) {
            SCOPED_TRACE((each.value + " " + storage.join(' ')).toStdString());
            const RunResult run = installation.run(allLogging + setting + QStringList{each.value} + storage);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "Warning: The repository URL \"" + each.shown
                                              + "\" holds a login that cannot be told apart from the address; "
                                                "nothing was stored. It is a value given to set-config RepositoryUrl: "
                                              + util::repositoryUrlMend() + ".\n");
        }
    }
    EXPECT_FALSE(QFile::exists(configFilePath(runner)));
    EXPECT_FALSE(QFile::exists(credentialsFile()));
    const QString logged = logs();
    EXPECT_TRUE(logged.contains("Starting")) << logged.toStdString();
    EXPECT_FALSE(logged.contains(password) || logged.contains(user)) << logged.toStdString();
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's runs take root";
    expectNoTraceOfTheLoginForOtherUsers();
    EXPECT_EQ(otherUsersSetting().standardOutput,
              "There are 1 value(s) for RepositoryUrl:\n- " + repository.url() + "\n");

    // As the lenient reading stored such a value, before a run that makes the
    // registry's copy anew.
    QProcess sqlite;
    sqlite.start("sqlite3", {installation.installDir() + "/zentor.registry",
                             "update settings set value = 'http://https//alice:secret\uFF20repo.example/varo/' "
                             "where key = 'RepositoryUrl';"});
    ASSERT_TRUE(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
    ASSERT_EQ(installation.run({"set-config", "StderrLogLevel", "warning"}).exitCode, 0);
    const RunResult shown = otherUsersSetting();
    EXPECT_EQ(shown.exitCode, 0) << shown.standardError.toStdString();
    EXPECT_EQ(shown.standardOutput, "There are 1 value(s) for RepositoryUrl:\n- http://***\uFF20repo.example/varo/\n");
}

// Every shape that a URL with a login may be typed in: each "@", ":" and
// "/" of it in its encodings (once and more than once, and as servers of
// Windows read "%u0040"), in look-alikes that
// IDNA or a person reads as them, and blanks before it. Given to the real
// program wherever an argument goes (a package, a command, an option, a
// setting, an override, the value of another setting that get-config shows,
// a search pattern, a command to restart the front end with, which is split
// at its blanks), no shape brings the password into a message, a log line of a
// run with every line written, or what the other user reads: the history
// rows and settings in the registry's copy, and every file they may open.
TEST_F(RepositoryLoginShapes, NoShapeOfALoginUrlReachesWhatOthersRead)
{
    installation.initWithRepositories({repository.url()});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    const QString base = "http://alice:secret@127.0.0.1:9/p_1.0.0_any.zentor";
    const QStringList colons{"%3A", "%253A", "\uFF1A", "\uFE55", "\uFE13", "%EF%BC%9A", "%25EF%25BC%259A", "%u003A"};
    const struct {
        QString typed;
        QString after;
        QStringList forms;
    } replaced[] = {
        {.typed = "@",
         .after = "",
         .forms = {"%40", "%2540", "%252540", "%25252540", "%EF%BC%A0", "%25EF%25BC%25A0", "\uFF20", "\uFE6B",
                   "\u24D0", "\uFF0540", "%25%34%30", "%2525252525252525252540", "%u0040", "%U0040", "%uFF20",
                   "%25u0040"}},
        {.typed = ":", .after = "", .forms = colons},
        {.typed = ":", .after = "alice", .forms = colons},
        {.typed = "//", .after = "", .forms = {"%2F%2F", "%252F%252F", "\uFF0F\uFF0F", "/", "///", "%2F/"}},
    };
    QStringList shapes{base};
    for (const auto& each : replaced) {
        const qsizetype at = base.indexOf(each.typed, base.indexOf(each.after));
        for (const QString& form : each.forms)
            shapes << QString(base).replace(at, each.typed.size(), form);
    }
    for (const QString blank : {" ", "\t", "\u00A0", "\u3000", "\u2003", "%20", "%C2%A0"}) {
        shapes << blank + base << blank + QString(base).replace("@", "%2540") << base + blank;
    }
    for (const QString& shape : std::as_const(shapes)) {
        SCOPED_TRACE(shape.toStdString());
        for (const QStringList& command :
             {QStringList{"install", "lib", shape}, QStringList{"upgrade", shape}, QStringList{shape},
              QStringList{"set-config", "RepositoryUrl", shape}, QStringList{"set-config", shape},
              QStringList{"install", "lib", "--" + shape},
              QStringList{"-c", "RepositoryUrl=" + shape, "get-config", "RepositoryUrl"},
              QStringList{"-c", "RepositoryUrl:" + shape, "check"},
              QStringList{"-c", "StderrLogLevel=" + shape, "get-config"},
              QStringList{"-c", "LoggingRules=" + shape, "get-config", "LoggingRules"},
              QStringList{"search", shape + "("},
              QStringList{"install", "--restart-ui", "ui " + QString(shape).replace("@", "\t@"), "lib"}}) {
            const RunResult run = installation.run(allLogging + QStringList{"--format", "plain"} + command);
            const QString said = run.standardOutput + run.standardError;
            EXPECT_FALSE(said.contains(password)) << command.constFirst().toStdString() << "\n" << said.toStdString();
        }
    }
    const QString logged = logs();
    EXPECT_FALSE(logged.contains(password)) << logged.toStdString();
    expectTheLoginOutOfOtherUsersReach();
}

// A repository list may give a package's location with a login that its
// reading takes for no user information: such an entry is left out with
// why, the location shown without the login, and none of it is stored, while
// the other packages are. Repository URLs that an older version
// stored in such shapes are kept with their login hidden from the next update
// on, which they end before anything is fetched. The other user finds no
// trace of the login.
TEST_F(RepositoryLoginShapes, UpdateStoresNoLoginThatALocationOrAStoredUrlHolds)
{
    const struct {
        QString location;
        QString shown;
    } locations[] = {
        {.location = "https://alice:#secret@127.0.0.1:9/p.zentor", .shown = "https://***@127.0.0.1:9/p.zentor"},
        {.location = "https://alice:/secret@127.0.0.1:9/p.zentor", .shown = "https://***@127.0.0.1:9/p.zentor"},
        {.location = "http:alice:secret@127.0.0.1:9/p.zentor", .shown = "***@127.0.0.1:9/p.zentor"},
        {.location = "http:/alice:secret@127.0.0.1:9/p.zentor", .shown = "***@127.0.0.1:9/p.zentor"},
        {.location = "http://alice:secret%2540127.0.0.1:9/p.zentor", .shown = "http://***%2540127.0.0.1:9/p.zentor"},
        {.location = "//alice:secret@127.0.0.1:9/p.zentor", .shown = "***@127.0.0.1:9/p.zentor"},
    };
    const test::BackgroundServer lists([&](test::LoopbackServer& server) {
        for (qsizetype list = 0; list < qsizetype(std::size(locations)); ++list) {
            const QJsonObject package{{"name", "tool"},
                                      {"version", "1.0.0"},
                                      {"architecture", "any"},
                                      {"filename", locations[list].location}};
            server.serveBytes(QStringLiteral("/%1/zentor-metadata.json").arg(list),
                              QJsonDocument(QJsonObject{{"packages", QJsonArray{package}}}).toJson());
        }
    });
    QStringList urls{repository.url()};
    for (qsizetype list = 0; list < qsizetype(std::size(locations)); ++list)
        urls << lists.url(QStringLiteral("/%1/").arg(list)).toString();
    installation.initWithRepositories(urls);

    const RunResult update = installation.run(allLogging + QStringList{"--format", "plain", "update"});

    const QString said = update.standardOutput + update.standardError;
    EXPECT_EQ(update.exitCode, 0) << said.toStdString();
    EXPECT_FALSE(said.contains(password)) << said.toStdString();
    for (const auto& each : locations) {
        EXPECT_TRUE(said.contains("offers tool in version 1.0.0 from the location \"" + each.shown
                                  + "\", which holds a login that cannot be told apart from the address"))
            << each.shown.toStdString() << "\n" << said.toStdString();
    }
    const QStringList offered = installation.offeredPackages();
    EXPECT_TRUE(offered.filter("tool").isEmpty() && offered.filter("lib").size() == 1)
        << offered.join('\n').toStdString();

    const QUrl served(repository.url());
    const QString server = "http://127.0.0.1:" + QString::number(served.port());
    // A URL with a login as typed, whose login moves, as does that of one as
    // older versions stored it, in its pretty form (a blank in its path).
    const QStringList olderShapes{"alice:secret@127.0.0.1/old/", "file:////alice:secret@x/old/",
                                  server + "//alice:secret@x/old/", "http://bob:pw@127.0.0.1:9/a%20b/",
                                  "http://carol:pw@127.0.0.1:9/c d/"};
    QSettings(configFilePath(runner), QSettings::IniFormat).setValue("RepositoryUrl", olderShapes);
    QProcess sqlite;
    sqlite.start("sqlite3", {installation.installDir() + "/zentor.registry",
                             "insert into settings (key, value) values ('RepositoryUrl', '" + olderShapes.join(
                                 "'), ('RepositoryUrl', '") + "');"});
    ASSERT_TRUE(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
    const qsizetype requestsBefore = repository.requests().size();

    const RunResult refused = installation.run(allLogging + QStringList{"--format", "plain", "update"});

    const QString saidThen = refused.standardOutput + refused.standardError;
    EXPECT_EQ(refused.exitCode, 1) << saidThen.toStdString();
    EXPECT_TRUE(refused.standardOutput.contains("holds a login that cannot be told apart from the address; nothing "
                                                "was done."))
        << saidThen.toStdString();
    EXPECT_FALSE(saidThen.contains(password)) << saidThen.toStdString();
    EXPECT_EQ(repository.requests().size(), requestsBefore);
    const RunResult shown = installation.run({"--format", "plain", "get-config", "RepositoryUrl"});
    for (const QString hidden :
         {"***@127.0.0.1/old/", "file://***@x/old/", "http://***@x/old/", "http://127.0.0.1:9/a%20b/",
          "http://127.0.0.1:9/c%20d/"})
        EXPECT_TRUE(shown.standardOutput.contains("- " + hidden + "\n")) << shown.standardOutput.toStdString();
    const QString logged = logs();
    EXPECT_FALSE(logged.contains(password)) << logged.toStdString();
    QFile configFile(configFilePath(runner));
    ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(configFile.readAll().contains(password.toUtf8()));
    EXPECT_TRUE(credentialsFileContent().contains("\"bob\"")) << credentialsFileContent().toStdString();
    EXPECT_TRUE(credentialsFileContent().contains("\"carol\"")) << credentialsFileContent().toStdString();
    expectTheLoginOutOfOtherUsersReach();
}

// The blanks around a location (Unicode's among them, a tab, a line break)
// are no part of it, as they are none of a value typed: the location is the
// URL between them, never a file name below the repository that keeps the
// login in its path, and its login stays out of what other users read, as
// any location's does.
TEST_F(RepositoryLoginShapes, ALocationBetweenBlanksIsTheUrlBetweenThem)
{
    const QStringList blanks{" ", "\t", "\n", "\u00A0", "\u3000", "\u2028"};
    const test::BackgroundServer lists([&](test::LoopbackServer& server) {
        for (qsizetype list = 0; list < blanks.size(); ++list) {
            const QJsonObject package{{"name", QStringLiteral("tool%1").arg(list)},
                                      {"version", "1.0.0"},
                                      {"architecture", "any"},
                                      {"filename", blanks[list] + "http://alice:secret@127.0.0.1:9/p.zentor" + blanks[list]}};
            server.serveBytes(QStringLiteral("/%1/zentor-metadata.json").arg(list),
                              QJsonDocument(QJsonObject{{"packages", QJsonArray{package}}}).toJson());
        }
    });
    QStringList urls;
    for (qsizetype list = 0; list < blanks.size(); ++list)
        urls << lists.url(QStringLiteral("/%1/").arg(list)).toString();
    installation.initWithRepositories(urls);

    const RunResult update = installation.run(allLogging + QStringList{"--format", "plain", "update"});
    const QString said = update.standardOutput + update.standardError;
    EXPECT_EQ(update.exitCode, 0) << said.toStdString();
    EXPECT_FALSE(said.contains(password)) << said.toStdString();
    EXPECT_FALSE(said.contains("from the location")) << said.toStdString();
    QStringList offered;
    for (qsizetype list = 0; list < blanks.size(); ++list)
        offered << QStringLiteral("tool%1 1.0.0 any p.zentor").arg(list);
    EXPECT_EQ(installation.offeredPackages(), offered);
    expectTheLoginOutOfOtherUsersReach();
}

// Locations that an older version's update stored with a login in a shape
// that the reading does not take off, or that were edited in by hand, stay
// in the owner's registry until the next update replaces the list: the
// registry's copy that the next run that changes the registry makes shows
// each of them without its login, so that the other user finds no trace of
// it, and their search lists the packages that the owner's lists (those
// whose location is fetched from).
TEST_F(RepositoryLoginShapes, AStoredLocationKeepsItsLoginOutOfTheRegistrysCopy)
{
    const QStringList locations{
        "https://alice:#secret@127.0.0.1:9/p.zentor",       "https://alice:/secret@127.0.0.1:9/p.zentor",
        "http:alice:secret@127.0.0.1:9/r.zentor",           "//alice:secret@127.0.0.1:9/p.zentor",
        "http://alice:secret%2540127.0.0.1:9/p.zentor",     "http://alice:secret%u0040127.0.0.1:9/p.zentor",
        "https://alice:secret\uFF20127.0.0.1:9/p.zentor",   "https://alice:secret\uFE6B127.0.0.1:9/p.zentor",
        "https://alice:secret\u24D0127.0.0.1:9/p.zentor",   "http://alice%EF%BC%9Asecret%EF%BC%A0127.0.0.1/p.zentor",
        "http://alice:secret@127.0.0.1:9/p.zentor",
    };
    QJsonArray offered;
    for (qsizetype each = 0; each < locations.size(); ++each)
        offered << QJsonObject{{"name", QStringLiteral("tool%1").arg(each)},
                               {"version", "1.0.0"},
                               {"architecture", "any"},
                               {"filename", "p.zentor"}};
    const test::BackgroundServer list([&](test::LoopbackServer& server) {
        server.serveBytes("/zentor-metadata.json", QJsonDocument(QJsonObject{{"packages", offered}}).toJson());
    });
    installation.initWithRepositories({list.url("/").toString()});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    {
        const testing::ScratchDatabase registry =
            testing::ScratchDatabase::attach(installation.installDir() + "/zentor.registry");
        for (qsizetype each = 0; each < locations.size(); ++each)
            registry.exec(QStringLiteral("UPDATE repository_info SET location = '%1' WHERE package_id = "
                                         "(SELECT package_id FROM packages WHERE name = 'tool%2');")
                              .arg(locations[each])
                              .arg(each));
    }
    ASSERT_EQ(installation.run({"set-config", "StderrLogLevel", "warning"}).exitCode, 0);

    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's runs take root";
    expectNoTraceOfTheLoginForOtherUsers();
    const QStringList search{"--format", "plain", "search", "tool"};
    const RunResult owners = installation.run(search);
    EXPECT_TRUE(owners.standardOutput.contains("tool10")) << owners.standardOutput.toStdString();
    EXPECT_EQ(OtherUserRuns(runner).run(installation.at(search)).standardOutput, owners.standardOutput);
}

// The command that a postponed run restarts the front end with may hold a
// login in a URL, in a shape that a reader takes for one or where the
// command's splitting parts a URL from its "@": the continued run restarts
// the front end with it word for word, and the registry's copy that other
// users read, while the run is postponed and after, shows it without the
// login.
TEST_F(RepositoryLoginShapes, APostponedRunKeepsTheLoginOfItsRestartCommandFromOtherUsers)
{
    installation.initWithRepositories({repository.url()});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    ASSERT_EQ(installation.run({"install", "app"}).exitCode, 0);
    repository.publish({.name = "app", .version = "2.0.0", .dependencies = {"lib"},
                        .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    QTemporaryDir frontEndFolder;
    test::FileHolder holder(installation.installDir() + "/app/app.txt", frontEndFolder.filePath("restarted"));
    ASSERT_TRUE(holder.isHolding());
    // A front end that writes the arguments it was started with, one a line.
    const QString frontEnd = frontEndFolder.filePath("front");
    writeFile(frontEnd, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
    ASSERT_TRUE(QFile::setPermissions(frontEnd, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QStringList words{"http://alice:secret@127.0.0.1:9/", "--url=https://alice:secret%40127.0.0.1/",
                            "http://alice:secret\t@127.0.0.1/", "https://alice:#secret@127.0.0.1/"};

    const RunResult postponed = installation.run(
        {"--format", "plain", "upgrade", "--locked-files-action", "postpone", "--restart-ui",
         frontEnd + " " + words[0] + " " + words[1] + " \"" + words[2] + "\" " + words[3]});
    ASSERT_EQ(postponed.exitCode, 0) << postponed.standardOutput.toStdString();
    if (::geteuid() == 0) {
        SCOPED_TRACE("postponed");
        expectNoTraceOfTheLoginForOtherUsers();
    }
    holder.release();
    const RunResult continued = installation.run({"--format", "plain", "continue-postponed"});
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
    ASSERT_TRUE(waitForFile(frontEnd + ".args"));
    EXPECT_EQ(contentOf(frontEnd + ".args"), (words.join('\n') + "\n").toUtf8());
    EXPECT_TRUE(QFile::exists(installation.installDir() + "/app/app2.txt"));
    expectTheLoginOutOfOtherUsersReach();
}

} // namespace
} // namespace zentor::support

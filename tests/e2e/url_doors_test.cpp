// Each door by which a URL comes in (set-config for the registry or the
// configuration file, -c, a hand edit of zentor.config, a package argument,
// a package file's location in a repository's list) reads the text once,
// and what is requested, stored and shown is the URL so read. In a network
// of its own, where the hosts that the texts name, and those that a repair
// would make of them ("http", "alice"), lead to a recorder, a text that is
// no URL as typed is seen to be requested nowhere, stored nowhere and shown
// without its login.
#include "e2e_support.h"
#include "private_network.h"
#include "qt_printers.h"
#include "repository_suite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QString password = "s3cr3tpw";

// How a repository URL is given.
enum class Door { Registry, ConfigFile, Override, HandEdit };

void PrintTo(Door door, std::ostream* out)
{
    const char* names[] = {"set-config", "set-config --global", "-c", "a hand edit of zentor.config"};
    *out << names[int(door)];
}

constexpr Door doors[] = {Door::Registry, Door::ConfigFile, Door::Override, Door::HandEdit};

class UrlDoors : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!network.failure().isEmpty())
            GTEST_SKIP() << "no private network here: " << network.failure().toStdString();
        ASSERT_EQ(installation.run({"init"}).exitCode, 0);
    }

    RunResult run(const QStringList& arguments) const
    {
        return network.run(runner, installation.at(QStringList{"--format", "plain"} + arguments));
    }

    // The run that gives the text by the door (for -c and a hand edit, the
    // get-config that shows it), then the update that requests it.
    std::pair<RunResult, RunResult> giveAndUpdate(Door door, const QString& text) const
    {
        switch (door) {
        case Door::Registry:
            return {run({"set-config", "RepositoryUrl", text}), run({"update"})};
        case Door::ConfigFile:
            return {run({"set-config", "--global", "RepositoryUrl", text}), run({"update"})};
        case Door::Override:
            return {run({"-c", "RepositoryUrl=" + text, "get-config", "RepositoryUrl"}),
                    run({"-c", "RepositoryUrl=" + text, "update"})};
        case Door::HandEdit:
            break;
        }
        writeConfigFile(runner, "[General]\nRepositoryUrl=\"" + text.toUtf8() + "\"\n");
        return {run({"get-config", "RepositoryUrl"}), run({"update"})};
    }

    void sqlite(const QString& database, const QString& statement, QByteArray* output = nullptr) const
    {
        QProcess tool;
        tool.start("sqlite3", {database, statement});
        ASSERT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
        if (output)
            *output = tool.readAllStandardOutput();
    }

    // The values of RepositoryUrl in the registry, or in its readable copy.
    QString storedInRegistry(const QString& file = "zentor.registry") const
    {
        QByteArray values;
        sqlite(installation.installDir() + "/" + file, "SELECT value FROM settings WHERE key = 'RepositoryUrl';",
               &values);
        return QString::fromUtf8(values).trimmed();
    }

    // Nothing stored anywhere: no value, no configuration file, no logins.
    void clear() const
    {
        sqlite(installation.installDir() + "/zentor.registry", "DELETE FROM settings WHERE key = 'RepositoryUrl';");
        QFile::remove(configFilePath(runner));
        QFile::remove(applicationDataDirectory(runner) + "/zentor.credentials");
    }

    QString credentials() const
    {
        return QString::fromUtf8(contentOf(applicationDataDirectory(runner) + "/zentor.credentials"));
    }

    // What other users may read, and the terminal: no password in any.
    void expectNoPassword(const QStringList& said) const
    {
        QStringList places = said;
        places << QString::fromUtf8(logsOf(runner)) << QString::fromUtf8(contentOf(configFilePath(runner)));
        if (QFile::exists(installation.installDir() + "/zentor.registry.readable"))
            places << QString::fromUtf8(contentOf(installation.installDir() + "/zentor.registry.readable"));
        for (const QString& place : std::as_const(places))
            EXPECT_FALSE(place.contains(password)) << place.toStdString();
    }

    PrivateNetwork network{{"repo.example", "xn--bcher-kva.example", "http", "alice", "h"}, "http://h/"};
    const ZentorRunner runner;
    const RepositoryInstallation installation{runner};
};

// A text that is a URL as typed is requested, stored and listed as the URL
// it is: its scheme and host in lower case, a host in Unicode in its IDNA
// form, a host name alone completed with "http://", the login taken out
// where the URL is stored (a password percent-encoded as RFC 3986 asks is
// decoded once), and nothing else changed.
TEST_F(UrlDoors, APlainUrlIsRequestedStoredAndShownAsRead)
{
    const struct {
        QString typed;
        QString url; // as stored by set-config, and requested
        QString request;
        QString login = {};
    } cases[] = {
        {.typed = "http://repo.example/r/",
         .url = "http://repo.example/r/",
         .request = "GET /r/zentor-metadata.json HTTP/1.1 (Host: repo.example)"},
        {.typed = "HTTP://Repo.Example/a%20b/",
         .url = "http://repo.example/a%20b/",
         .request = "GET /a%20b/zentor-metadata.json HTTP/1.1 (Host: repo.example)"},
        {.typed = "repo.example/r/",
         .url = "http://repo.example/r/",
         .request = "GET /r/zentor-metadata.json HTTP/1.1 (Host: repo.example)"},
        {.typed = "http://b\u00FCcher.example/r/",
         .url = "http://xn--bcher-kva.example/r/",
         .request = "GET /r/zentor-metadata.json HTTP/1.1 (Host: xn--bcher-kva.example)"},
        {.typed = "http://repo.example/r/?k=a:b@c",
         .url = "http://repo.example/r/?k=a:b@c",
         .request = "GET /r/zentor-metadata.json?k=a:b@c HTTP/1.1 (Host: repo.example)"},
        {.typed = "http://alice:pa%20ss%3Aw0rd%21@repo.example/auth/",
         .url = "http://repo.example/auth/",
         .request = "GET /auth/zentor-metadata.json HTTP/1.1 (Host: repo.example)",
         .login = "\"password\": \"pa ss:w0rd!\""},
    };
    for (const auto& each : cases) {
        for (const Door door : doors) {
            SCOPED_TRACE(each.typed.toStdString() + " by " + testing::PrintToString(door));
            clear();
            const qsizetype before = network.requests().size();
            const auto [given, update] = giveAndUpdate(door, each.typed);
            EXPECT_EQ(given.exitCode, 0) << given.standardOutput.toStdString() << given.standardError.toStdString();
            EXPECT_EQ(network.requests().mid(before), QStringList{each.request});
            // Given for a run or by hand, the URL is listed as it is read,
            // its login hidden; stored by set-config, as it is stored.
            QString listed = each.url;
            if (door == Door::Override || door == Door::HandEdit) {
                listed = each.login.isEmpty() ? each.url : "http://***@repo.example/auth/";
                EXPECT_EQ(given.standardOutput, "There are 1 value(s) for RepositoryUrl:\n- " + listed + "\n");
            }
            if (door == Door::Registry) {
                EXPECT_EQ(storedInRegistry(), each.url);
                EXPECT_EQ(storedInRegistry("zentor.registry.readable"), each.url);
            }
            if (door == Door::ConfigFile) {
                EXPECT_TRUE(contentOf(configFilePath(runner)).contains(each.url.toUtf8()))
                    << contentOf(configFilePath(runner)).toStdString();
            }
            if (door != Door::Override) {
                EXPECT_EQ(run({"get-config", "RepositoryUrl"}).standardOutput,
                          "There are 1 value(s) for RepositoryUrl:\n- " + (door == Door::HandEdit ? each.url : listed)
                              + "\n");
                if (!each.login.isEmpty()) {
                    EXPECT_TRUE(credentials().contains(each.login)) << credentials().toStdString();
                }
            }
            expectNoPassword({given.standardOutput, given.standardError, update.standardOutput,
                              update.standardError});
        }
    }
}

// A text that is a URL only once trimmed, completed or repaired, or whose
// login a reader may take for part of its address, is refused by every
// door with its login hidden: nothing is stored, nothing requested, and the
// password reaches no file that other users read, nor the terminal.
TEST_F(UrlDoors, ATextThatIsNoUrlAsTypedIsRequestedAndStoredNowhere)
{
    const QStringList refused{
        "http//repo.example/r/",
        "\u200Bhttp://repo.example/r/",
        QChar(0xFEFF) + QString("http://repo.example/r/"),
        "\u180Ehttp://repo.example/r/",
        "\u00ADhttp://repo.example/r/",
        "ht\u00ADtp://repo.example/r/",
        "ht\u200Dtp://repo.example/r/",
        "\uFF48\uFF54\uFF54\uFF50://repo.example/r/",
        "http\uFF1A//repo.example/r/",
        "http%3A//repo.example/r/",
        "//alice\uA789" + password + "@repo.example/r/",
        "//alice\u2236" + password + "@repo.example/r/",
        "//alice:" + password + "\u24D0repo.example/r/",
        "file://repo.example/r/",
        "//repo.example/r/",
        "http://repo.example/r/ ",
        "http://alice:" + password + "@repo.example:8O80/r/",
        "http://alice:" + password + "%40repo.example/r/",
        "http://repo.example/a/,http://alice:" + password + "@repo.example/b/",
        "http://REPO.example/r/../x/",
        "http://repo.example/r/%2e%2e/x/",
    };
    for (const QString& text : refused) {
        for (const Door door : doors) {
            SCOPED_TRACE(text.toStdString() + " by " + testing::PrintToString(door));
            clear();
            const qsizetype before = network.requests().size();
            const auto [given, update] = giveAndUpdate(door, text);
            const QString said = given.standardOutput + given.standardError + update.standardOutput
                                 + update.standardError;
            EXPECT_EQ(update.exitCode, 1) << said.toStdString();
            EXPECT_TRUE(said.contains("The repository URL \"")) << said.toStdString();
            // How to write it: as a URL is, or as the configuration file
            // reads a value whole.
            EXPECT_TRUE(said.contains("a URL is used as it is typed") || said.contains(": remove it;"))
                << said.toStdString();
            EXPECT_EQ(network.requests().mid(before), QStringList());
            EXPECT_EQ(storedInRegistry(), "");
            if (door != Door::HandEdit) {
                EXPECT_FALSE(QFile::exists(configFilePath(runner)));
            }
            EXPECT_FALSE(QFile::exists(applicationDataDirectory(runner) + "/zentor.credentials"));
            expectNoPassword({said});
        }
    }
}

// A package file's location is resolved once, as update reads its list,
// into the URL that the registry (and its readable copy) holds and that
// download requests: an "@" or a ":" after anything but a scheme name is a
// path's, dot segments are resolved. A location that is no such URL, or
// whose login the join with the list's folder would keep, leaves out its own
// entry, told with why and its login hidden; nothing of it is stored or
// requested.
TEST_F(UrlDoors, APackageLocationIsResolvedOnceIntoTheUrlThatIsStoredAndRequested)
{
    const QString login = "alice:" + password + "@127.0.0.1/pkgs/q.zentor";
    const struct {
        QString filename;
        QString url = {}; // empty: refused
        QString request = {};
        QString shown = {}; // of a refused one, where it is told
    } cases[] = {
        {.filename = "pkgs/q.zentor",
         .url = "http://repo.example/l0/pkgs/q.zentor",
         .request = "GET /l0/pkgs/q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "a b.zentor",
         .url = "http://repo.example/l1/a%20b.zentor",
         .request = "GET /l1/a%20b.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "pkgs/v1:stable@latest/q.zentor",
         .url = "http://repo.example/l2/pkgs/v1:stable@latest/q.zentor",
         .request = "GET /l2/pkgs/v1:stable@latest/q.zentor HTTP/1.1 (Host: repo.example)"},
        // Above the server's root, at the root, as it is requested.
        {.filename = "../../../q.zentor",
         .url = "http://repo.example/q.zentor",
         .request = "GET /q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "HTTP://b\u00FCcher.example/q.zentor",
         .url = "http://xn--bcher-kva.example/q.zentor",
         .request = "GET /q.zentor HTTP/1.1 (Host: xn--bcher-kva.example)"},
        {.filename = "tool@1.0.0.zentor",
         .url = "http://repo.example/l5/tool@1.0.0.zentor",
         .request = "GET /l5/tool@1.0.0.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "@scope/q.zentor",
         .url = "http://repo.example/l6/@scope/q.zentor",
         .request = "GET /l6/@scope/q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "_u:1@h/q.zentor",
         .url = "http://repo.example/l7/_u:1@h/q.zentor",
         .request = "GET /l7/_u:1@h/q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "http://repo.example/a/./b/../../q.zentor",
         .url = "http://repo.example/q.zentor",
         .request = "GET /q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "http://repo.example/a b/q\u00E9.zentor",
         .url = "http://repo.example/a%20b/q%C3%A9.zentor",
         .request = "GET /a%20b/q%C3%A9.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "alice:" + password + "@h/q.zentor"},
        {.filename = "alice\u00A0:" + password + "@h/q.zentor"},
        {.filename = "alice\u200B:" + password + "@h/q.zentor"},
        {.filename = "alice\uFF1A" + password + "@h/q.zentor"},
        {.filename = "\u200B" + login},
        {.filename = "\u180E" + login},
        {.filename = "\u2060" + login},
        {.filename = "\u00AD" + login},
        {.filename = "q.zentor\u2003"},
        {.filename = "http%3A//" + login},
        {.filename = "http\uFF1A//" + login},
        {.filename = " //" + login},
        {.filename = "a/b:%2F%2Fc@d/q.zentor"},
        // A list's character that does not show as written is shown escaped:
        // it neither colours nor turns the line.
        {.filename = "q\u202Eexe.zentor", .shown = "q\\u202eexe.zentor"},
        {.filename = "http://h/\x1b[31mred.zentor", .shown = "http://h/\\x1b[31mred.zentor"},
        {.filename = "http://alice:" + password + "@h:8O80/q.zentor"},
    };
    QStringList lists;
    for (qsizetype at = 0; at < qsizetype(std::size(cases)); ++at) {
        const QJsonObject package{{"name", QStringLiteral("p%1").arg(at)},
                                  {"version", "1.0.0"},
                                  {"architecture", "any"},
                                  {"filename", cases[at].filename}};
        network.serve(QStringLiteral("/l%1/zentor-metadata.json").arg(at).toUtf8(),
                      QJsonDocument(QJsonObject{{"packages", QJsonArray{package}}}).toJson());
        lists << QStringLiteral("http://repo.example/l%1/").arg(at);
    }
    ASSERT_EQ(run(QStringList{"set-config", "RepositoryUrl"} + lists).exitCode, 0);
    const RunResult update = run({"update"});
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    QStringList said{update.standardOutput, update.standardError};
    QStringList taken;
    for (qsizetype at = 0; at < qsizetype(std::size(cases)); ++at) {
        const auto& each = cases[at];
        const QString name = QStringLiteral("p%1").arg(at);
        SCOPED_TRACE(each.filename.toStdString());
        if (each.url.isEmpty()) {
            const QString told = QStringLiteral("The package list of %1 offers %2 in version 1.0.0 from the location \"")
                                     .arg(lists.at(at), name);
            EXPECT_TRUE(update.standardOutput.contains(told)) << update.standardOutput.toStdString();
            if (!each.shown.isEmpty()) {
                EXPECT_TRUE(update.standardOutput.contains(told + each.shown + "\", which is not a valid"))
                    << update.standardOutput.toStdString();
            }
            continue;
        }
        taken << name;
        const QString select = "SELECT location FROM repository_info JOIN packages USING (package_id) WHERE name = '"
                               + name + "';";
        for (const QString file : {"zentor.registry", "zentor.registry.readable"}) {
            QByteArray location;
            sqlite(installation.installDir() + "/" + file, select, &location);
            EXPECT_EQ(QString::fromUtf8(location).trimmed(), each.url) << file.toStdString();
        }
        const qsizetype before = network.requests().size();
        const RunResult download = run({"download", name});
        said << download.standardOutput << download.standardError;
        EXPECT_EQ(network.requests().mid(before), QStringList{each.request});
    }
    QStringList offered = installation.offeredPackages();
    offered.replaceInStrings(QRegularExpression(" .*"), QString());
    offered.sort();
    taken.sort();
    EXPECT_EQ(offered, taken);
    expectNoPassword(said);
    const QString logs = QString::fromUtf8(logsOf(runner));
    EXPECT_FALSE(logs.contains(QChar(0x1b)) || logs.contains(QChar(0x202E))) << logs.toStdString();
}

// A package URL given to download is requested as it is read, or refused
// as typed before anything is requested.
TEST_F(UrlDoors, APackageUrlArgumentIsRequestedAsRead)
{
    const struct {
        QString argument;
        QString request = {}; // empty: refused
    } cases[] = {
        {.argument = "http://repo.example/x%20y.zentor", .request = "GET /x%20y.zentor HTTP/1.1 (Host: repo.example)"},
        {.argument = "http://B\u00FCcher.example/x.zentor",
         .request = "GET /x.zentor HTTP/1.1 (Host: xn--bcher-kva.example)"},
        {.argument = "http://repo.example/x\u200B.zentor"},
        {.argument = "http://repo.example/x y.zentor"},
        {.argument = "http://alice:" + password + "@repo.example:8O80/x.zentor"},
        {.argument = "file://repo.example/x.zentor"},
        {.argument = "http:/repo.example/x.zentor"},
    };
    QStringList said;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.argument.toStdString());
        const qsizetype before = network.requests().size();
        const RunResult download = run({"download", each.argument});
        said << download.standardOutput << download.standardError;
        if (each.request.isEmpty()) {
            EXPECT_EQ(download.exitCode, 1);
            EXPECT_TRUE(download.standardError.contains("' is not valid.")) << download.standardError.toStdString();
            EXPECT_EQ(network.requests().mid(before), QStringList());
        } else {
            EXPECT_EQ(network.requests().mid(before), QStringList{each.request});
        }
    }
    expectNoPassword(said);
}

} // namespace
} // namespace zentor::support

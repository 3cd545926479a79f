// Each door by which a URL comes in (set-config for the registry or the
// configuration file, -c, a hand edit of zentor.config, a value an earlier
// version stored, a package argument, a redirect, a package file's location
// in a repository's list) reads the text once, and what is requested, stored
// and shown is the URL so read. In a network of its own, where the hosts
// that the texts name, and those that a repair would make of them ("http",
// "alice"), lead to a recorder, a text that names another address than it
// shows is seen to be requested nowhere, stored nowhere and shown without
// its login.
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

    PrivateNetwork network{{"repo.example", "xn--bcher-kva.example", "xn--fa-hia.example", "fass.example", "http",
                            "alice", "h"},
                           "http://h/"};
    const ZentorRunner runner;
    const RepositoryInstallation installation{runner};
};

// How a URL is given: as a repository URL by set-config (to the registry or
// the configuration file), by -c, by a hand in zentor.config, or as an
// earlier version stored it in the registry; as a package argument; as the
// location a repository's server redirects to.
enum class Door { Registry, ConfigFile, Override, HandEdit, ReadBack, PackageArgument, Redirect };

void PrintTo(Door door, std::ostream* out)
{
    const char* names[] = {"SetConfig", "SetConfigGlobal", "Override", "HandEdit", "ReadBack", "PackageArgument",
                           "Redirect"};
    *out << names[int(door)];
}

const QString loginInAddress = "holds a login that cannot be told apart from the address";
const QString notAnAddress = "is not a valid address";

// A text and what every door makes of it: the URL it reads as (with its
// login, which the credentials file holds as login says), or its refusal,
// the text shown with its login hidden.
struct Reading {
    QString typed;
    QString url = {}; // empty: refused
    QString login = {};
    QString shown = {};
    QString fault = {};
};

const Reading readings[] = {
    {.typed = "http://repo.example/r/", .url = "http://repo.example/r/"},
    {.typed = "HTTP://Repo.Example/a%20b/", .url = "http://repo.example/a%20b/"},
    {.typed = "repo.example/r/", .url = "http://repo.example/r/"},
    {.typed = "  http://repo.example/r/ ", .url = "http://repo.example/r/"},
    {.typed = "http://repo.example/r/?k=a:b@c", .url = "http://repo.example/r/?k=a:b@c"},
    // What a URL holds only encoded, read as its encoding; as earlier
    // versions stored a URL too.
    {.typed = "http://repo.example/Shared Documents/d\u00E9p\u00F4t/{x}|^`<y>/100%/",
     .url = "http://repo.example/Shared%20Documents/d%C3%A9p%C3%B4t/%7Bx%7D%7C%5E%60%3Cy%3E/100%25/"},
    {.typed = "file:///srv/varo test/My Repo/", .url = "file:///srv/varo%20test/My%20Repo/"},
    {.typed = "/srv/varo test/100%/", .url = "file:///srv/varo%20test/100%25/"},
    // A host in Unicode, in the ASCII form that current IDNA gives it.
    {.typed = "http://b\u00FCcher.example/r/", .url = "http://xn--bcher-kva.example/r/"},
    // The capital sharp s is "ß" in lower case, as current UTS 46 maps it.
    {.typed = "http://FA\u1E9E.example/r/", .url = "http://xn--fa-hia.example/r/"},
    // An empty port is none.
    {.typed = "http://repo.example:/r/", .url = "http://repo.example/r/"},
    // Logins, decoded once.
    {.typed = "http://alice:pa%20ss%3Aw0rd%21@repo.example/auth/",
     .url = "http://alice:pa%20ss%3Aw0rd%21@repo.example/auth/",
     .login = "\"password\": \"pa ss:w0rd!\""},
    {.typed = "http://al ice:" + password + "\u00E4 x@repo.example/auth/",
     .url = "http://al%20ice:" + password + "%C3%A4%20x@repo.example/auth/",
     .login = "\"password\": \"" + password + "\u00E4 x\""},
    // A host that current IDNA refuses, or reads as another name than shown,
    // with why; a login before it is not blamed.
    {.typed = "http://repo.example\u2215evil.example/r/", .shown = "http://repo.example\u2215evil.example/r/",
     .fault = notAnAddress + ": its host holds \"\u2215\" (U+2215), which IDNA does not take in a host name"},
    {.typed = "http://local\u1806host/r/", .shown = "http://local\u1806host/r/",
     .fault = notAnAddress + ": its host holds \"\u1806\" (U+1806), which IDNA does not take in a host name"},
    {.typed = "http://alice:" + password + "@ex\u2665ample.example/r/", .shown = "http://***@ex\u2665ample.example/r/",
     .fault = notAnAddress + ": its host holds \"\u2665\" (U+2665), which IDNA does not take in a host name"},
    {.typed = "http://repo\u00B7example/r/", .shown = "http://repo\u00B7example/r/",
     .fault = notAnAddress + ": its host holds \"\u00B7\" (U+00B7), which a host name holds only between two \"l\" "
                             "(\"l\u00B7l\")"},
    {.typed = "http://alice:" + password + "@repo.example:8O80/r/", .shown = "http://***/r/",
     .fault = notAnAddress + ": its port is not a number from 0 to 65535 in digits alone"},
    // A scheme of ours is never taken for a host name.
    {.typed = "http:0/alice:" + password + "@repo.example/r/", .shown = "***@repo.example/r/",
     .fault = loginInAddress},
    {.typed = "http:0/r/", .shown = "http:0/r/",
     .fault = notAnAddress + ": it begins with \"http:\" and not with \"http://\" and a host, and a scheme's name is "
                             "never taken for a host"},
    {.typed = "https:/repo.example/r/", .shown = "https:/repo.example/r/",
     .fault = notAnAddress + ": it begins with \"https:/\" and not with \"https://\" and a host, and a scheme's name "
                             "is never taken for a host"},
    {.typed = "http//repo.example/r/", .shown = "http//repo.example/r/",
     .fault = notAnAddress + ": it begins with \"http//\" and not with \"http://\" and a host, and a scheme's name "
                             "is never taken for a host"},
    // A second "#", a "\".
    {.typed = "http://repo.example/r/#a#b", .shown = "http://repo.example/r/#a#b",
     .fault = notAnAddress + ": it holds a second \"#\" after the one that begins its fragment (write it \"%23\")"},
    {.typed = "http://repo.example/a\\b/", .shown = "http://repo.example/a\\b/",
     .fault = notAnAddress + ": it holds a \"\\\", which browsers read as \"/\" (write it \"%5C\")"},
    {.typed = "ftp://repo.example/r/", .shown = "ftp://repo.example/r/",
     .fault = notAnAddress + ": its scheme is none of http, https and file"},
    {.typed = "file://repo.example/r/", .shown = "file://repo.example/r/",
     .fault = notAnAddress + ": a file URL names a file of this machine, with no host (\"file:///srv/varo/\")"},
    // What is not seen, named and shown escaped.
    {.typed = "\u200Bhttp://repo.example/r/", .shown = "\\u200bhttp://repo.example/r/",
     .fault = notAnAddress + ": it holds a character that is not seen as itself (U+200B)"},
    {.typed = "http://repo.example/a\u00A0b/", .shown = "http://repo.example/a\\xa0b/",
     .fault = notAnAddress + ": it holds a blank other than the ASCII one (U+00A0), which looks like a blank and is "
                             "another character"},
    // A path that a reader resolves or takes for a host.
    {.typed = "http://repo.example/r/../x/", .shown = "http://repo.example/r/../x/",
     .fault = notAnAddress + ": its path holds a \".\" or \"..\" segment, which the request would resolve away "
                             "(\"/r/../x/\" asks for \"/x/\")"},
    {.typed = "http://repo.example//r/", .shown = "http://repo.example//r/",
     .fault = notAnAddress + ": its path begins with \"//\", which some readers of URLs take for the start of a host"},
    // Logins that log nobody in, or that cannot be told apart from the
    // address.
    {.typed = "https://:" + password + "@repo.example/r/", .shown = "https://***@repo.example/r/",
     .fault = notAnAddress + ": it holds a password without a user name, which logs nobody in"},
    {.typed = "https://alice:%E2%80@repo.example/r/", .shown = "https://***@repo.example/r/",
     .fault = notAnAddress + ": its user name or password holds a percent-encoding that is no UTF-8 text"},
    {.typed = "http://repo.example/a/,http://alice:" + password + "@repo.example/b/",
     .shown = "http://***@repo.example/b/", .fault = loginInAddress},
    {.typed = "/srv/http\uFF1A//alice:" + password + "\uFF20@h/", .shown = "***@h/", .fault = loginInAddress},
};

class EachDoor : public UrlDoors, public ::testing::WithParamInterface<Door> {
protected:
    // What a package argument names after the text.
    static inline const QString packageFile = "p.zentor";

    // Whether the text comes in by the door: a package argument is a URL
    // where it begins with a scheme in lower case or "/" (else it names a
    // package), and names a file once "p.zentor" is written after it; a
    // redirect leads to a URL of http or https.
    static bool comesIn(Door door, const QString& typed)
    {
        if (door == Door::PackageArgument)
            return QRegularExpression("^([a-z]+:|/)").match(typed).hasMatch() && typed.endsWith('/');
        // Qt 5's network layer reads no URL from a location with the capital
        // sharp s, and follows none (RedirectsToWhatTheNetworkLayerCannotRead).
        if (door == Door::Redirect)
            return QRegularExpression("^https?:", QRegularExpression::CaseInsensitiveOption)
                       .match(typed.trimmed())
                       .hasMatch()
                && !typed.contains(QChar(0x1E9E));
        return true;
    }

    // The run that gives the text by the door (for -c, a hand edit and a
    // stored value, the get-config that shows it), then the run that uses it.
    std::pair<RunResult, RunResult> giveAndUse(Door door, const QString& text)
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
            // In double quotes, each "\" written as the file escapes it, "\\".
            writeConfigFile(runner,
                            "[General]\nRepositoryUrl=\"" + text.toUtf8().replace("\\", "\\\\") + "\"\n");
            return {run({"get-config", "RepositoryUrl"}), run({"update"})};
        case Door::ReadBack:
            sqlite(installation.installDir() + "/zentor.registry",
                   "INSERT INTO settings (key, value) VALUES ('RepositoryUrl', '" + QString(text).replace("'", "''")
                       + "');");
            return {run({"get-config", "RepositoryUrl"}), run({"update"})};
        case Door::PackageArgument: {
            const RunResult download = run({"download", text + packageFile});
            return {download, download};
        }
        case Door::Redirect:
            break;
        }
        network.redirect("/moved/zentor-metadata.json", text.toUtf8());
        return {run({"set-config", "RepositoryUrl", "http://repo.example/moved/"}), run({"update"})};
    }

    // The request that the door makes of the URL: its list for a repository
    // URL, after the request that a redirect answers.
    static QStringList requestsOf(Door door, const QString& url)
    {
        QStringList requests;
        if (door == Door::Redirect)
            requests << "GET /moved/zentor-metadata.json HTTP/1.1 (Host: repo.example)";
        const QUrl read(url);
        if (read.scheme() != "http")
            return requests;
        const QString file = door == Door::PackageArgument ? packageFile
                             : door == Door::Redirect      ? ""
                                                           : "zentor-metadata.json";
        requests << "GET " + read.path(QUrl::FullyEncoded) + file
                        + (read.hasQuery() ? "?" + read.query(QUrl::FullyEncoded) : QString()) + " HTTP/1.1 (Host: "
                        + read.host() + ")";
        return requests;
    }

    // How the door refuses the text.
    static QString refusal(Door door, const Reading& reading)
    {
        if (door == Door::Redirect)
            return "the server redirects to \"" + reading.shown + "\", which " + reading.fault
                   + "; the redirect is not followed";
        // A value stored with a login that no server could be sent is kept
        // with the login hidden where it is stored, and that stands for no
        // login; any other fault of the value is still told as its own.
        if ((door == Door::HandEdit || door == Door::ReadBack) && reading.fault.contains("no UTF-8 text"))
            return "The repository URL \"" + reading.shown + "\" " + loginInAddress + "; nothing was done.";
        if (door != Door::PackageArgument)
            return "The repository URL \"" + reading.shown + "\" " + reading.fault + "; nothing was ";
        QString cause = reading.fault == loginInAddress ? "It " + loginInAddress + "."
                        : reading.fault == notAnAddress ? QString("It is a URL only once repaired: ")
                                                        : reading.fault.mid(notAnAddress.size() + 2) + ".";
        cause[0] = cause.at(0).toUpper();
        return "The URL '" + reading.shown + packageFile + "' is not valid. " + cause;
    }
};

// A text is requested, stored and listed as the URL it reads as, by every
// door alike: its scheme and host in lower case, a host in Unicode in the
// ASCII form of current IDNA, the blanks around it trimmed, each character
// that a URL holds only encoded percent-encoded, a host name alone completed
// with "http://", and the login taken out where the URL is stored. A text
// that names another address than it shows is refused by every door, its
// login hidden and with its cause: nothing is stored, nothing requested, and
// the password reaches no file that other users read, nor the terminal.
TEST_P(EachDoor, TakesWhatReadsAsTheAddressItShowsAndRefusesTheRest)
{
    const Door door = GetParam();
    for (const Reading& each : readings) {
        if (!comesIn(door, each.typed))
            continue;
        SCOPED_TRACE(each.typed.toStdString());
        clear();
        const qsizetype before = network.requests().size();
        const auto [given, used] = giveAndUse(door, each.typed);
        const QString said = given.standardOutput + given.standardError + used.standardOutput + used.standardError;
        expectNoPassword({said});
        if (each.url.isEmpty()) {
            EXPECT_TRUE(said.contains(refusal(door, each))) << said.toStdString();
            EXPECT_EQ(network.requests().mid(before), requestsOf(door, QString()));
            if (door != Door::ReadBack && door != Door::Redirect) {
                EXPECT_EQ(storedInRegistry(), "");
            }
            if (door != Door::HandEdit) {
                EXPECT_FALSE(QFile::exists(configFilePath(runner)));
            }
            EXPECT_FALSE(QFile::exists(applicationDataDirectory(runner) + "/zentor.credentials"));
            continue;
        }
        EXPECT_EQ(given.exitCode, 0) << said.toStdString();
        EXPECT_EQ(network.requests().mid(before), requestsOf(door, each.url));
        if (door == Door::PackageArgument || door == Door::Redirect)
            continue;
        // Stored without its login, which the credentials file holds;
        // listed so, and with its login hidden where a run gives it.
        const QString stored = QUrl(each.url).adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
        QUrl hidden(each.url);
        if (!each.login.isEmpty())
            hidden.setUserInfo("***");
        const QString listed = "There are 1 value(s) for RepositoryUrl:\n- ";
        if (door == Door::Override || door == Door::HandEdit || door == Door::ReadBack) {
            EXPECT_EQ(given.standardOutput, listed + hidden.toString(QUrl::FullyEncoded) + "\n");
        }
        if (door == Door::Override)
            continue;
        EXPECT_EQ(run({"get-config", "RepositoryUrl"}).standardOutput, listed + stored + "\n");
        if (door == Door::Registry) {
            EXPECT_EQ(storedInRegistry(), stored);
            EXPECT_EQ(storedInRegistry("zentor.registry.readable"), stored);
        }
        if (door == Door::ConfigFile) {
            EXPECT_TRUE(contentOf(configFilePath(runner)).contains(stored.toUtf8()))
                << contentOf(configFilePath(runner)).toStdString();
        }
        if (!each.login.isEmpty()) {
            EXPECT_TRUE(credentials().contains(each.login)) << credentials().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, EachDoor,
                         ::testing::Values(Door::Registry, Door::ConfigFile, Door::Override, Door::HandEdit,
                                           Door::ReadBack, Door::PackageArgument, Door::Redirect),
                         [](const ::testing::TestParamInfo<Door>& info) { return ::testing::PrintToString(info.param); });

// A redirect to a URL that the program reads and the network layer cannot
// read (Qt 5 knows no capital sharp s), or reads as another (it reads "ß"
// as "ss", another domain), is not followed, and says so, where the network
// layer said only that the protocol was unknown, or the refusal called the
// URL no address.
TEST_F(UrlDoors, ARedirectToWhatTheNetworkLayerCannotReadIsToldSo)
{
    const struct {
        QString location;
        QString told;
    } cases[] = {
        {.location = "http://FA\u1E9E.example/r/zentor-metadata.json",
         .told = "the server redirects to \"http://FA\u1E9E.example/r/zentor-metadata.json\", which the network layer "
                 "cannot read as the URL it is (http://xn--fa-hia.example/r/zentor-metadata.json); the redirect is "
                 "not followed"},
        {.location = "http://fa\u00DF.example/r/zentor-metadata.json",
         .told = "the server redirects to \"http://fa\u00DF.example/r/zentor-metadata.json\", which the network layer "
                 "cannot read as the URL it is (http://xn--fa-hia.example/r/zentor-metadata.json): it reads "
                 "http://fass.example/r/zentor-metadata.json; the redirect is not followed"},
    };
    ASSERT_EQ(run({"set-config", "RepositoryUrl", "http://repo.example/moved/"}).exitCode, 0);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.location.toStdString());
        network.redirect("/moved/zentor-metadata.json", each.location.toUtf8());
        const qsizetype before = network.requests().size();
        const RunResult update = run({"update"});
        EXPECT_EQ(update.exitCode, 1);
        EXPECT_TRUE(update.standardOutput.contains(each.told)) << update.standardOutput.toStdString();
        EXPECT_EQ(network.requests().mid(before),
                  QStringList{"GET /moved/zentor-metadata.json HTTP/1.1 (Host: repo.example)"});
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
        // The blanks around a location are no part of it.
        {.filename = "q.zentor\u2003",
         .url = "http://repo.example/l18/q.zentor",
         .request = "GET /l18/q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "http%3A//" + login},
        {.filename = "http\uFF1A//" + login},
        {.filename = " //" + login},
        {.filename = "a/b:%2F%2Fc@d/q.zentor"},
        // A list's character that does not show as written is shown escaped:
        // it neither colours nor turns the line.
        {.filename = "q\u202Eexe.zentor", .shown = "q\\u202eexe.zentor"},
        {.filename = "http://h/\x1b[31mred.zentor", .shown = "http://h/\\x1b[31mred.zentor"},
        {.filename = "http://alice:" + password + "@h:8O80/q.zentor"},
        {.filename = " http://repo.example/b/q.zentor\n",
         .url = "http://repo.example/b/q.zentor",
         .request = "GET /b/q.zentor HTTP/1.1 (Host: repo.example)"},
        {.filename = "\tq.zentor",
         .url = "http://repo.example/l27/q.zentor",
         .request = "GET /l27/q.zentor HTTP/1.1 (Host: repo.example)"},
        // Shown with only a login hidden.
        {.filename = "tool:1.0.zentor", .shown = "tool:1.0.zentor"},
        {.filename = "/v1:stable/q.zentor", .shown = "/v1:stable/q.zentor"},
        {.filename = "q\u00A0x.zentor", .shown = "q\\xa0x.zentor"},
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
                EXPECT_TRUE(update.standardOutput.contains(told + each.shown + "\", which "))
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

} // namespace
} // namespace zentor::support

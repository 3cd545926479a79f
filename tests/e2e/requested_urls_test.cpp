// Every URL the program requests is judged as set-config judges a repository
// URL, wherever it comes from: a value stored by hand or by an older
// version, a package argument, a location in a repository's list or in the
// registry, a redirect. A URL that reads as one only once repaired, or whose
// login stays in its address, is requested nowhere: the run fails with what
// the URL is (its key), the URL as typed with its login hidden, and how to
// mend it. The loopback servers record every request, and a private network
// shows that none goes to the host that a repair would make.
#include "background_server.h"
#include "package_commands.h"
#include "private_network.h"
#include "qt_printers.h"
#include "util/repository_url_check.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QString password = "secret";

// How a refused URL is written so that it is taken, as every refusal says it.
const QString mend = util::repositoryUrlMend();
const QString loginInAddress = "holds a login that cannot be told apart from the address";
const QString notAnAddress = "is not a valid address";
// A path that the request would carry otherwise: "/repo/.a/zentor-metadata.json"
// goes out as "/repo//zentor-metadata.json".
QString requestedOtherwise(const QString& segment)
{
    return notAnAddress + ": its path holds the segment \"" + segment
           + "\" of a dot and one character, which the request would carry as an empty one (\"/r/.a/x\" asks for "
             "\"/r//x\")";
}
const QString notAPort = notAnAddress + ": its port is not a number from 0 to 65535 in digits alone";

// The values by hand, each in the form the user may find it in.
enum class Storage { ConfigFile, Registry };

void PrintTo(Storage storage, std::ostream* out)
{
    *out << (storage == Storage::ConfigFile ? "zentor.config" : "the registry");
}

class RequestedUrls : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    }

    // The registry's rows through SQLite, as an older version or a hand left them.
    void changeRegistry(const QString& statements) const
    {
        QProcess sqlite;
        sqlite.start("sqlite3", {installation.installDir() + "/zentor.registry", statements});
        ASSERT_TRUE(sqlite.waitForFinished(60000) && sqlite.exitCode() == 0)
            << sqlite.readAllStandardError().toStdString();
    }

    static QString quoted(const QString& text) { return "'" + QString(text).replace("'", "''") + "'"; }

    // The values of RepositoryUrl in the storage alone, as written there by
    // hand: the configuration file's line, or the registry's rows.
    void storeByHand(Storage storage, const QStringList& values) const
    {
        changeRegistry("delete from settings where key = 'RepositoryUrl';");
        QFile::remove(configFilePath(runner));
        if (storage == Storage::ConfigFile) {
            writeConfigFile(runner, "[General]\nRepositoryUrl=" + values.join(", ").toUtf8() + "\n");
            return;
        }
        for (const QString& value : values)
            changeRegistry("insert into settings (key, value) values ('RepositoryUrl', " + quoted(value) + ");");
    }

    // The refusal of a stored value: its key, where it is and how to mend it.
    QString refusalOfStored(const QString& shown, const QString& fault, Storage storage) const
    {
        const QString where =
            storage == Storage::Registry
                ? "It is the value of RepositoryUrl in the registry of the installation: " + mend
                      + "; set it anew with \"set-config RepositoryUrl <URL>\", or remove it with \"set-config "
                        "RepositoryUrl --unset\"."
                : "It is the value of RepositoryUrl in the configuration file \"" + configFilePath(runner) + "\": "
                      + mend
                      + "; set it anew with \"set-config --global RepositoryUrl <URL>\", or remove it with "
                        "\"set-config --global RepositoryUrl --unset\".";
        return "The repository URL \"" + shown + "\" " + fault + "; nothing was done. " + where;
    }

    QString logs() const { return QString::fromUtf8(logsOf(runner)); }
    qsizetype requestCount() const { return repository.requests().size(); }
    QString server() const { return "http://127.0.0.1:" + QString::number(QUrl(repository.url()).port()); }
};

// A value that set-config would refuse, written into zentor.config by hand
// or left in the registry, ends update before any request, in the words of
// set-config's refusal, with where the value is and how to mend it; the log
// has the refusal once, and neither shows the password. One such value
// refuses the list it stands in.
TEST_F(RequestedUrls, AStoredValueThatSetConfigRefusesIsRequestedNowhere)
{
    const struct {
        QStringList values;
        QString shown;
        QString fault;
    } refused[] = {
        // A login before a host or port at fault is hidden where it is
        // stored, and the fault told as theirs.
        {.values = {"http://alice:secret@127.0.0.1:8O80/repo/"}, .shown = "http://***/repo/", .fault = notAPort},
        {.values = {"http://alice:secret@127.0 0.1/repo/"},
         .shown = "http://***@127.0 0.1/repo/",
         .fault = notAnAddress + ": its host holds a blank, which no host name holds"},
        {.values = {"https://:secret@127.0.0.1/repo/"},
         .shown = "https://***@127.0.0.1/repo/",
         .fault = notAnAddress + ": it holds a password without a user name, which logs nobody in"},
        {.values = {"http://alice:#secret@127.0.0.1/repo/"}, .shown = "http://***@127.0.0.1/repo/", .fault = loginInAddress},
        {.values = {server() + "//alice:secret@x/repo/"}, .shown = "http://***@x/repo/", .fault = loginInAddress},
        {.values = {"http://127.0.0.1:8O80/repo/"}, .shown = "http://***/repo/", .fault = notAPort},
        {.values = {"http://[::1"}, .shown = "http://[::1", .fault = notAnAddress},
        {.values = {repository.url(), "http://127.0.0.1:8O80/repo/"}, .shown = "http://***/repo/", .fault = notAPort},
        // Completed, trimmed or repaired, each would be another URL.
        {.values = {"http//127.0.0.1/repo/"},
         .shown = "http//127.0.0.1/repo/",
         .fault = notAnAddress + ": it begins with \"http//\" and not with \"http://\" and a host, and a scheme's name "
                                 "is never taken for a host"},
        // Shown as written: the character that is not seen, escaped.
        {.values = {"\u200Bhttp://127.0.0.1/repo/"},
         .shown = "\\u200bhttp://127.0.0.1/repo/",
         .fault = notAnAddress + ": it holds a character that is not seen as itself (U+200B)"},
        {.values = {"//alice\uA789secret@127.0.0.1/repo/"}, .shown = "***@127.0.0.1/repo/", .fault = loginInAddress},
        {.values = {server() + "/repo/.a/"}, .shown = server() + "/repo/.a/", .fault = requestedOtherwise(".a")},
        {.values = {"file://127.0.0.1/repo/"},
         .shown = "file://127.0.0.1/repo/",
         .fault = notAnAddress + ": a file URL names a file of this machine, with no host (\"file:///srv/varo/\")"},
    };
    const QStringList offered = installation.offeredPackages();
    for (const auto& each : refused) {
        for (const Storage storage : {Storage::ConfigFile, Storage::Registry}) {
            SCOPED_TRACE(each.values.join(", ").toStdString() + " in " + testing::PrintToString(storage));
            storeByHand(storage, each.values);
            const qsizetype before = requestCount();
            const RunResult run = zentor({"update"}, "plain");
            EXPECT_EQ(run.exitCode, 1);
            const QString refusal = refusalOfStored(each.shown, each.fault, storage);
            EXPECT_EQ(run.standardOutput, "Warning: " + refusal + "\n");
            EXPECT_EQ(run.standardError, "");
            EXPECT_EQ(requestCount(), before);
            EXPECT_TRUE(logs().contains(refusal)) << logs().toStdString();
        }
    }
    EXPECT_FALSE(logs().contains(password)) << logs().toStdString();
    EXPECT_EQ(installation.offeredPackages(), offered);
}

// A line of the configuration file that would set the repository URLs and
// does not read as it looks to its reader (a ";" that cuts the value short,
// a "\\" that joins the next line to it or drops the "@" after it, a "#"
// that reads as part of it) is named as every run begins, and refuses the
// run before any request, where the value so misread was requested (the
// host "127.0.0.1evil", a login sent there); no change of the file writes it
// back so read, setting the URL anew included: the line is mended in the
// file, and then serves, its login too.
TEST_F(RequestedUrls, ALineOfRepositoryUrlsThatDoesNotReadAsItLooksRefusesTheRun)
{
    repository.requireCredentials("alice", "sec;ret", "varo");
    const QString port = QString::number(QUrl(repository.url()).port());
    const QByteArray withLogin = "http://alice:sec;ret@127.0.0.1:" + port.toUtf8() + "/repo/";
    const struct {
        QByteArray lines;
        const char* fault;
    } misread[] = {
        {.lines = "RepositoryUrl=" + withLogin, .fault = "has a \";\" after its \"=\""},
        {.lines = "RepositoryUrl=" + repository.url().toUtf8() + "\\\nLoggingRules=*.debug=false",
         .fault = "ends with a \"\\\""},
        {.lines = "RepositoryUrl=\"http://alice:secret@127.0.0.1\\@evil:" + port.toUtf8() + "/repo/\"",
         .fault = "holds \"\\@\", an escape"},
        {.lines = "RepositoryUrl=" + repository.url().toUtf8() + " # the repository", .fault = "has a \"#\" after a blank"},
    };
    changeRegistry("delete from settings where key = 'RepositoryUrl';");
    for (const auto& each : misread) {
        SCOPED_TRACE(each.lines.toStdString());
        const QByteArray written = "[General]\n" + each.lines + "\n";
        writeConfigFile(runner, written);
        const QString line = "Line 2 of \"" + configFilePath(runner) + "\" (";
        const qsizetype before = requestCount();
        const RunResult run = zentor({"update"}, "plain");
        EXPECT_EQ(run.exitCode, 1);
        const QStringList warnings = run.standardOutput.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(warnings.size(), 2) << run.standardOutput.toStdString();
        EXPECT_TRUE(warnings.at(0).startsWith("Warning: Error reading configuration file. " + line))
            << run.standardOutput.toStdString();
        EXPECT_TRUE(warnings.at(1).startsWith("Warning: The value of RepositoryUrl in the configuration file does "
                                              "not read as it looks, and is not used; nothing was done. " + line))
            << run.standardOutput.toStdString();
        for (const QString& warning : warnings)
            EXPECT_TRUE(warning.contains(each.fault)) << warning.toStdString();
        EXPECT_EQ(requestCount(), before);

        for (const QStringList& change : {QStringList{"StderrLogLevel", "warning"},
                                          QStringList{"RepositoryUrl", repository.url()}}) {
            const RunResult other = zentor(QStringList{"set-config", "--global"} + change, "plain");
            EXPECT_EQ(other.exitCode, 1);
            EXPECT_TRUE(other.standardOutput.endsWith("to the configuration file \"" + configFilePath(runner)
                                                      + "\" (it cannot be read cleanly, and is not written over).\n"))
                << other.standardOutput.toStdString();
            QFile config(configFilePath(runner));
            ASSERT_TRUE(config.open(QIODevice::ReadOnly));
            EXPECT_EQ(config.readAll(), written);
        }
    }
    EXPECT_FALSE(logs().contains("sec;ret")) << logs().toStdString();
    EXPECT_FALSE(logs().contains(password)) << logs().toStdString();

    writeConfigFile(runner, "[General]\nRepositoryUrl=\"" + withLogin + "\"\n");
    const RunResult whole = zentor({"update"}, "plain");
    EXPECT_EQ(whole.exitCode, 0) << whole.standardOutput.toStdString();
    EXPECT_FALSE(logs().contains("sec;ret")) << logs().toStdString();
}

// A package URL given to download (or install) is fetched as typed or not at
// all: one that reads as a URL only once repaired is refused as the command
// line is read, as typed, where it was fetched from the host "http".
TEST_F(RequestedUrls, APackageUrlArgumentIsFetchedAsTypedOrNotAtAll)
{
    const qsizetype before = requestCount();
    const struct {
        QString argument;
        QString shown;
        QString cause = {}; // empty: no cause of its own
    } refused[] = {
        {.argument = "http://127.0.0.1:8O80/repo/lib_1.0.0_any.zentor",
         .shown = "http://***/repo/lib_1.0.0_any.zentor",
         .cause = "Its port is not a number from 0 to 65535 in digits alone."},
        {.argument = "http://[::1", .shown = "http://[::1"},
        {.argument = "http://127.0 0.1/repo/lib_1.0.0_any.zentor",
         .shown = "http://127.0 0.1/repo/lib_1.0.0_any.zentor",
         .cause = "Its host holds a blank, which no host name holds."},
        {.argument = server() + "/repo/lib_1.0.0_any.zentor\u200B",
         .shown = server() + "/repo/lib_1.0.0_any.zentor\\u200b",
         .cause = "It holds a character that is not seen as itself (U+200B)."},
    };
    for (const auto& each : refused) {
        for (const QString command : {"download", "install"}) {
            SCOPED_TRACE((command + " " + each.argument).toStdString());
            const RunResult run = zentor({command, each.argument}, "plain");
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "");
            const QString cause = each.cause.isEmpty() ? "It is a URL only once repaired: " + mend + "." : each.cause;
            EXPECT_TRUE(run.standardError.startsWith("The URL '" + each.shown + "' is not valid. " + cause + "\n"))
                << run.standardError.toStdString();
        }
    }
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(entriesBelow(runner.workingDirectory()), QStringList());
}

// A repository's list whose entry places its file at a URL that does not
// read as typed leaves out that entry, naming the location as written with
// its login hidden; the list's other entries are stored.
TEST_F(RequestedUrls, AnEntryThatPlacesItsFileAtAUrlThatDoesNotReadAsTypedIsLeftOut)
{
    const struct {
        QString filename;
        QString shown;
        QString fault;
    } refused[] = {
        {.filename = "http://alice:secret@127.0.0.1:8O80/lib.zentor",
         .shown = "http://***/lib.zentor",
         .fault = notAPort},
        {.filename = server() + "//alice:secret@x/lib.zentor", .shown = "http://***@x/lib.zentor", .fault = loginInAddress},
        {.filename = "http://127.0.0.1:8O80/lib.zentor", .shown = "http://***/lib.zentor", .fault = notAPort},
        {.filename = "lib\u2003.zentor",
         .shown = "lib\\u2003.zentor",
         .fault = notAnAddress + ": it holds a blank other than the ASCII one (U+2003), which looks like a blank "
                                 "and is another character"},
        {.filename = "sub/.a/lib.zentor", .shown = "sub/.a/lib.zentor", .fault = requestedOtherwise(".a")},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.filename.toStdString());
        const auto entry = [](const QString& name, const QString& filename) {
            return QJsonObject{{"name", name}, {"version", "1.0.0"}, {"architecture", "any"}, {"filename", filename}};
        };
        const QByteArray list =
            QJsonDocument(QJsonObject{{"packages", QJsonArray{entry("tool", each.filename), entry("other", "o.zentor")}}})
                .toJson();
        const test::BackgroundServer listing(
            [&](test::LoopbackServer& server) { server.serveBytes("/list/zentor-metadata.json", list); });
        const QString url = listing.url("/list/").toString();
        ASSERT_EQ(zentor({"set-config", "RepositoryUrl", url}).exitCode, 0);
        const RunResult run = zentor({"update"}, "plain");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(linesStartingWith(run.standardOutput, "Warning: "),
                  QStringList({"Warning: The package list of " + url + " offers tool in version 1.0.0 from the "
                               "location \"" + each.shown + "\", which " + each.fault
                               + " (package 1); it is left out."}));
        EXPECT_EQ(installation.offeredPackages(), QStringList{"other 1.0.0 any o.zentor"});
    }
    EXPECT_FALSE(logs().contains(password)) << logs().toStdString();
}

// An offered package's location that the registry holds and that does not
// read as typed (an older version's, a hand's) is fetched by neither
// download nor install: the run says which package it is, the location as
// written without its login, and that update reads the lists anew, which
// mends it.
TEST_F(RequestedUrls, AnOfferedLocationInTheRegistryIsFetchedAsItReadsOrNotAtAll)
{
    const struct {
        QString location;
        QString shown;
        QString fault;
    } refused[] = {
        {.location = server() + "//alice:secret@x/repo/lib_1.0.0_any.zentor",
         .shown = "http://***@x/repo/lib_1.0.0_any.zentor",
         .fault = loginInAddress},
        {.location = "http://127.0.0.1:8O80/repo/lib_1.0.0_any.zentor",
         .shown = "http://***/repo/lib_1.0.0_any.zentor",
         .fault = notAPort},
        // As an older version stored it: with what is not seen, or with a
        // path that the request would resolve elsewhere.
        {.location = server() + "/repo/lib\u200B_1.0.0_any.zentor",
         .shown = server() + "/repo/lib\\u200b_1.0.0_any.zentor",
         .fault = notAnAddress + ": it holds a character that is not seen as itself (U+200B)"},
        {.location = server() + "/x/../repo/lib_1.0.0_any.zentor",
         .shown = server() + "/x/../repo/lib_1.0.0_any.zentor",
         .fault = notAnAddress + ": its path holds a \".\" or \"..\" segment, which the request would resolve away "
                                 "(\"/r/../x/\" asks for \"/x/\")"},
        {.location = server() + "/repo/.1/lib_1.0.0_any.zentor",
         .shown = server() + "/repo/.1/lib_1.0.0_any.zentor",
         .fault = requestedOtherwise(".1")},
    };
    for (const auto& each : refused) {
        changeRegistry("update repository_info set location = " + quoted(each.location) + ";");
        for (const QString command : {"download", "install"}) {
            SCOPED_TRACE((command + " " + each.location).toStdString());
            const qsizetype before = requestCount();
            const RunResult run = zentor({command, "lib"}, "plain");
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.standardError.contains("The location \"" + each.shown
                                                   + "\" of the file of lib 1.0.0 (any) that the registry offers "
                                                   + each.fault
                                                   + "; nothing is fetched from it: update reads the repositories' "
                                                     "lists anew."))
                << run.standardError.toStdString();
            EXPECT_FALSE((run.standardOutput + run.standardError).contains(password));
            EXPECT_EQ(requestCount(), before);
        }
    }
    EXPECT_EQ(installed(), QStringList());
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    EXPECT_EQ(zentor({"download", "lib"}, "plain").exitCode, 0);
}

// A redirect is followed only to a location that reads as typed: one that
// the network layer would read as another host, or not at all, fails the
// transfer with the URL redirected and the location as the server wrote it,
// its login hidden, and is not followed.
TEST_F(RequestedUrls, ARedirectIsFollowedOnlyToALocationThatReadsAsTyped)
{
    const struct {
        const char* folder;
        QByteArray location;
        QString shown;
        QString fault;
    } refused[] = {
        {.folder = "/moved-port/",
         .location = "http://alice:secret@127.0.0.1:8O80/repo/zentor-metadata.json",
         .shown = "http://***/repo/zentor-metadata.json",
         .fault = notAPort},
        {.folder = "/moved-path/",
         .location = server().toUtf8() + "//alice:secret@x/repo/zentor-metadata.json",
         .shown = "http://***@x/repo/zentor-metadata.json",
         .fault = loginInAddress},
        {.folder = "/moved-blank/",
         .location = "http://127.0 0.1/repo/zentor-metadata.json",
         .shown = "http://127.0 0.1/repo/zentor-metadata.json",
         .fault = notAnAddress + ": its host holds a blank, which no host name holds"},
        // Shown as written: an escape sequence or U+202E from a server
        // neither colours nor turns the line, here or in the log.
        {.folder = "/moved-unshown/",
         .location = "http://127.0.0.1/\x1b[31mred\xE2\x80\xAE" "exe/zentor-metadata.json",
         .shown = "http://127.0.0.1/\\x1b[31mred\\u202eexe/zentor-metadata.json",
         .fault = notAnAddress + ": it holds a control character (U+001B)"},
        {.folder = "/moved-dot/",
         .location = server().toUtf8() + "/repo/.a/zentor-metadata.json",
         .shown = server() + "/repo/.a/zentor-metadata.json",
         .fault = requestedOtherwise(".a")},
    };
    const QByteArray fine = repository.url().toUtf8() + "zentor-metadata.json";
    const test::BackgroundServer moving([&](test::LoopbackServer& server) {
        for (const auto& each : refused)
            server.script(QString(each.folder) + "zentor-metadata.json",
                          {test::HttpResponse::withStatus(302, "moved").withHeader("Location", each.location)});
        server.script("/moved-fine/zentor-metadata.json",
                      {test::HttpResponse::withStatus(302, "moved").withHeader("Location", fine)});
    });
    for (const auto& each : refused) {
        SCOPED_TRACE(each.location.toStdString());
        const QString from = moving.url(each.folder).toString();
        ASSERT_EQ(zentor({"set-config", "RepositoryUrl", from}).exitCode, 0);
        const qsizetype before = requestCount();
        const RunResult run = zentor({"update"}, "plain");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(linesStartingWith(run.standardOutput, "Warning: "),
                  QStringList({"Warning: Failed to update repository cache.",
                               "Warning: Error transferring " + from + "zentor-metadata.json - the server redirects to \""
                                   + each.shown + "\", which " + each.fault + "; the redirect is not followed."}));
        EXPECT_EQ(requestCount(), before);
    }
    ASSERT_EQ(zentor({"set-config", "RepositoryUrl", moving.url("/moved-fine/").toString()}).exitCode, 0);
    const RunResult followed = zentor({"update"}, "plain");
    EXPECT_EQ(followed.exitCode, 0) << followed.standardOutput.toStdString();
    EXPECT_FALSE(logs().contains(password)) << logs().toStdString();
    EXPECT_FALSE(logs().contains(QChar(0x1b)) || logs().contains(QChar(0x202E))) << logs().toStdString();
}

// A repository URL whose path holds an encoded "/" (a project's path, as
// "group%2Fvaro") is requested as it is written: set-config stores it so,
// and its list, its login and the files that the list names beside it go to
// that folder, where the path was decoded and joined into "/group/varo/",
// another folder, to which the login was not offered.
TEST_F(RequestedUrls, AnEncodedSlashInARepositoryPathIsRequestedAsWritten)
{
    const QByteArray list = QJsonDocument(QJsonObject{{"packages", QJsonArray{QJsonObject{
                                              {"name", "tool"},
                                              {"version", "1.0.0"},
                                              {"architecture", "any"},
                                              {"filename", "tool_1.0.0_any.zentor"},
                                          }}}})
                                .toJson();
    // The server routes by the decoded path; its requests keep what was sent.
    const test::BackgroundServer projects([&](test::LoopbackServer& server) {
        server.serveBytes("/projects/group/varo/zentor-metadata.json", list);
        server.requireBasicAuth("/projects/group/varo/zentor-metadata.json", "alice", password, "varo");
        server.serveBytes("/projects/group/varo/tool_1.0.0_any.zentor", "file");
    });
    QUrl folder = projects.url("/projects/group%2Fvaro");
    folder.setUserName("alice");
    folder.setPassword(password);
    ASSERT_EQ(zentor({"set-config", "RepositoryUrl", folder.toString()}).exitCode, 0);
    EXPECT_EQ(zentor({"get-config", "RepositoryUrl"}, "plain").standardOutput,
              "There are 1 value(s) for RepositoryUrl:\n- " + projects.url("/projects/group%2Fvaro/").toString() + "\n");
    const RunResult update = zentor({"update"}, "plain");
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    const RunResult download = zentor({"download", "tool"}, "plain");
    EXPECT_EQ(download.exitCode, 0) << download.standardOutput.toStdString();
    QByteArrayList targets;
    projects.withServer([&](test::LoopbackServer& server) {
        for (const test::HttpRequest& request : server.requests())
            targets << request.target;
    });
    EXPECT_EQ(targets, QByteArrayList({"/projects/group%2Fvaro/zentor-metadata.json",
                                       "/projects/group%2Fvaro/zentor-metadata.json",
                                       "/projects/group%2Fvaro/tool_1.0.0_any.zentor"}));
}

// A repository URL of a server without a path, as -c or a hand may give it,
// lists its packages at the server's root, where its list's URL was no URL
// at all ("Error transferring  - Protocol "" is unknown.").
TEST_F(RequestedUrls, ARepositoryUrlWithoutAPathListsAtTheRoot)
{
    const test::BackgroundServer root([](test::LoopbackServer& server) {
        server.serveBytes("/zentor-metadata.json", R"({"packages": []})");
    });
    const QString url = root.url("/").toString().chopped(1);
    const RunResult run = zentor({"-c", "RepositoryUrl=" + url, "update"}, "plain");
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString();
    int asked = 0;
    root.withServer([&](test::LoopbackServer& server) { asked = server.requestCount("/zentor-metadata.json"); });
    EXPECT_EQ(asked, 1);
}

// In a network of its own, where "http" and "alice" name the loopback host
// (as a search domain may make them name a real one), a value, an argument
// or a redirect that a repair (or the configuration file's reading of a
// "\" escape) would send there is seen to send nothing
// there: the one server hears only requests for 127.0.0.1, and never the
// password.
TEST(RequestedUrlsInAPrivateNetwork, NoRequestGoesToTheHostThatARepairWouldMake)
{
    const PrivateNetwork network({"http", "alice"}, "http://alice:#secret@127.0.0.1/repo/zentor-metadata.json");
    if (!network.failure().isEmpty())
        GTEST_SKIP() << "no private network here: " << network.failure().toStdString();
    const ZentorRunner runner;
    const RepositoryInstallation installation(runner);
    ASSERT_EQ(installation.run({"init"}).exitCode, 0);
    const struct {
        QByteArray configured;
        QStringList command;
    } cases[] = {
        {.configured = "http://alice:secret@host.example:8O80/r/", .command = {"update"}},
        {.configured = "http://alice:sec;ret@host.example/r/", .command = {"update"}},
        {.configured = "http://alice:secret@exa mple.com/r/", .command = {"update"}},
        {.configured = "http://alice:secret@ht\\@tp/r/", .command = {"update"}},
        {.configured = "http://127.0.0.1/moved/", .command = {"update"}},
        {.configured = "", .command = {"download", "http://127.0.0.1:8O80/x.zentor"}},
        {.configured = "", .command = {"download", "http://[::1"}},
        {.configured = "", .command = {"download", "http://exa mple.com/x.zentor"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE((each.configured + " " + each.command.join(' ').toUtf8()).toStdString());
        writeConfigFile(runner, each.configured.isEmpty() ? "" : "[General]\nRepositoryUrl=" + each.configured + "\n");
        const RunResult run = network.run(runner, installation.at(QStringList{"--format", "plain"} + each.command));
        EXPECT_EQ(run.exitCode, 1) << run.standardOutput.toStdString() << run.standardError.toStdString();
        EXPECT_FALSE((run.standardOutput + run.standardError).contains("secret"));
    }
    const QStringList requests = network.requests();
    // The redirect's own request, and no other.
    EXPECT_EQ(requests, QStringList{"GET /moved/zentor-metadata.json HTTP/1.1 (Host: 127.0.0.1)"});
}

} // namespace
} // namespace zentor::support

#include "background_server.h"
#include "case_name.h"
#include "package_commands.h"
#include "qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace zentor::support {
namespace {

// The repository list is not signed: whatever it says of a package, the run
// installs only the file the plan was made for, fetches no more than was
// announced, and names no file the list chose.
class HostileRepository : public LibInstalled {
protected:
    QString workingFile(const QString& name) const { return QDir(runner.workingDirectory()).filePath(name); }
    QStringList workingEntries() const
    {
        return QDir(runner.workingDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

// Offered as 9.9.9, served as the signed file of 0.1.0 (or of 9.9.9 built
// for another machine): the upgrade fails, the installed version stays, and
// so it does every time. The front end tells why; the log has it once, and
// standard error does not say it again.
TEST_F(HostileRepository, AnUpgradeInstallsOnlyThePlannedVersion)
{
    const struct {
        const char* what;
        QString fileVersion;
        QString fileArchitecture;
        QString warning;
    } cases[] = {
        {.what = "an older version",
         .fileVersion = "0.1.0",
         .fileArchitecture = "any",
         .warning = "holds lib 0.1.0 (any), not the planned lib 9.9.9 (any)."},
        {.what = "another architecture",
         .fileVersion = "9.9.9",
         .fileArchitecture = "win32-release-x86",
         .warning = "holds lib 9.9.9 (win32-release-x86), not the planned lib 9.9.9 (any)."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const QByteArray file = buildPackageFile(
            {.name = "lib", .editPayload = [&](test::PayloadBuilder& payload) {
                 payload.metaPackage(
                     test::MetaPackage{.name = "lib", .version = each.fileVersion, .architecture = each.fileArchitecture});
                 payload.dataFile("InstallDirectory/lib/other.txt", "other");
             }});
        repository.publishFile({.name = "lib", .version = "9.9.9"}, file);
        ASSERT_EQ(installation.run({"update"}).exitCode, 0);
        const Snapshot before = snapshot();
        for (int run = 0; run < 2; ++run) {
            const LogsFromNowOn logs(runner);
            const RunResult result = zentor({"upgrade"}, "plain");
            EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
            EXPECT_EQ(result.standardOutput.count(each.warning), 1) << result.standardOutput.toStdString();
            EXPECT_FALSE(result.standardError.contains(each.warning)) << result.standardError.toStdString();
            EXPECT_EQ(logs.text().count(each.warning), 1) << logs.text().toStdString();
            EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList());
            EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
            EXPECT_EQ(temporaryEntries(), QStringList{});
        }
    }
}

// The file is refused as soon as it is read, before the installed version
// is touched: its uninstall actions (which no rollback can take back) never
// run, no file of it moves and no journal entry is written, whether the file
// holds an older or a newer version, another machine's build or another
// package; what the user is told is what a failed install tells.
TEST_F(HostileRepository, AnUnplannedFileTouchesNothingInstalled)
{
    const QString actionsLog = QDir(toolFolder()).filePath("actions.log");
    publish({.name = "app",
             .files = {{"InstallDirectory/app/app.txt", "app 1"}},
             .actionsJson = QStringLiteral(R"([{"action": "run-executable", "path": "InstallDirectory/app/tool.sh",
                                               "install-args": ["installed", "%1"],
                                               "uninstall-args": ["uninstalled", "%1"]}])")
                                .arg(toolFolder())
                                .toUtf8(),
             .editPayload = [](test::PayloadBuilder& payload) {
                 payload.dataFile("InstallDirectory/app/tool.sh", "#!/bin/sh\necho \"$1\" >> \"$2/actions.log\"\n")
                     .mode(0755);
             }});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    const auto fileHolding = [](const QString& name, const QString& version, const QString& architecture) {
        return buildPackageFile({.name = name, .editPayload = [=](test::PayloadBuilder& payload) {
                                     payload.metaPackage(
                                         test::MetaPackage{.name = name, .version = version, .architecture = architecture});
                                     payload.dataFile("InstallDirectory/" + name + "/other.txt", "other");
                                 }});
    };
    const struct {
        const char* what;
        QByteArray file;
        QString warning;
    } cases[] = {
        {.what = "an older version",
         .file = fileHolding("app", "0.1.0", "any"),
         .warning = "The package file app_9.9.9_any.zentor holds app 0.1.0 (any), not the planned app 9.9.9 (any)."},
        {.what = "a newer version",
         .file = fileHolding("app", "10.0.0", "any"),
         .warning = "The package file app_9.9.9_any.zentor holds app 10.0.0 (any), not the planned app 9.9.9 (any)."},
        {.what = "another architecture",
         .file = fileHolding("app", "9.9.9", "win32-release-x86"),
         .warning = "holds app 9.9.9 (win32-release-x86), not the planned app 9.9.9 (any)."},
        {.what = "another package",
         .file = fileHolding("lib", "9.9.9", "any"),
         .warning = "holds lib 9.9.9 (any), not the planned app 9.9.9 (any)."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        repository.publishFile({.name = "app", .version = "9.9.9"}, each.file);
        ASSERT_EQ(installation.run({"update"}).exitCode, 0);
        const Snapshot before = snapshot();
        // A run that reaches its first journal entry stops there.
        const RunResult result = zentor({"upgrade"}, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", "journal-written"}}});
        EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardError.contains(each.warning)) << result.standardError.toStdString();
        // The failure says why, in the words of the warning.
        EXPECT_TRUE(
            result.standardOutput.contains(R"({"first":"Failed to install: The package file app_9.9.9_any.zentor )"))
            << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.contains(each.warning + R"(","second":"app"})"))
            << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardOutput.contains("Uninstalled")) << result.standardOutput.toStdString();
        EXPECT_EQ(differences(before, snapshot()), QStringList());
        EXPECT_EQ(installed(), QStringList({"app 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}));
        EXPECT_EQ(temporaryEntries(), QStringList{});
        QFile log(actionsLog);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), "installed\n");
    }
}

// Nor is the list to be trusted with what a package needs: a package file
// whose own dependencies ("Depends") the run neither installs nor finds
// installed fails before anything changes, whatever the list said it needs,
// and a dependency with a version constraint counts as unmet, as it does for
// the calculation. Installed without them, the package would be registered
// needing what is not there. The front end tells why, once; the log has it
// once, and standard error does not say it again.
struct DependencyCase {
    const char* name;
    // What the list says app 2.0.0 needs, and what its file says.
    QStringList listed;
    QStringList held;
    QStringList command;
    // app 1.0.0 is installed before.
    bool upgrading = false;
    // Why app fails; empty where the run meets what it needs.
    QString refusal{};
    QStringList installedAfter{};
};

void PrintTo(const DependencyCase& test, std::ostream* out)
{
    *out << test.name;
}

class FileDependencies : public HostileRepository, public ::testing::WithParamInterface<DependencyCase> {};

TEST_P(FileDependencies, AreMetOrThePackageFails)
{
    const DependencyCase& test = GetParam();
    publish({.name = "codec"});
    if (test.upgrading) {
        publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
        ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    }
    repository.publishFile(
        {.name = "app", .version = "2.0.0", .dependencies = test.listed},
        buildPackageFile({.name = "app", .version = "2.0.0", .dependencies = test.held,
                          .files = {{"InstallDirectory/app/app2.txt", "app 2"}}}));
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    const Snapshot before = snapshot();
    const LogsFromNowOn logs(runner);

    const RunResult result = zentor(test.command);

    if (test.refusal.isEmpty()) {
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    } else {
        EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
        EXPECT_TRUE(jsonMessages(result.standardOutput)
                        .contains(QJsonObject{{"method", "comment-pair"},
                                              {"data", QJsonObject{{"first", "Failed to install: " + test.refusal},
                                                                   {"second", "app"}}}}))
            << result.standardOutput.toStdString();
        EXPECT_EQ(result.standardOutput.count(test.refusal), 1) << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardError.contains(test.refusal)) << result.standardError.toStdString();
        EXPECT_EQ(logs.text().count(test.refusal), 1) << logs.text().toStdString();
        EXPECT_EQ(differences(before, snapshot()), QStringList());
    }
    EXPECT_EQ(installed(), test.installedAfter);
    EXPECT_EQ(temporaryEntries(), QStringList{});
}

const QString unlisted = "The package file app_2.0.0_any.zentor holds dependencies that the repository's list does "
                         "not name: ";

INSTANTIATE_TEST_SUITE_P(
    Lists, FileDependencies,
    ::testing::Values(
        DependencyCase{.name = "AnUnlistedPackage",
                       .listed = {},
                       .held = {"codec"},
                       .command = {"install", "app"},
                       .refusal = unlisted + "codec.",
                       .installedAfter = {"lib 1.0.0 ManualInstallation"}},
        DependencyCase{.name = "AnUnlistedVersionAndPackage",
                       .listed = {"lib"},
                       .held = {"lib >= 2.0.0", "codec"},
                       .command = {"install", "app"},
                       .refusal = unlisted + "lib >= 2.0.0, codec.",
                       .installedAfter = {"lib 1.0.0 ManualInstallation"}},
        DependencyCase{.name = "AnUnlistedPackageOfAnUpgrade",
                       .listed = {},
                       .held = {"codec"},
                       .command = {"upgrade"},
                       .upgrading = true,
                       .refusal = unlisted + "codec.",
                       .installedAfter = {"app 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}},
        DependencyCase{.name = "AnUnlistedPackageThatIsInstalled",
                       .listed = {},
                       .held = {"lib"},
                       .command = {"install", "app"},
                       .installedAfter = {"app 2.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}},
        DependencyCase{.name = "AnUnlistedPackageThatTheRunInstalls",
                       .listed = {},
                       .held = {"codec"},
                       .command = {"install", "app", "codec"},
                       .installedAfter = {"app 2.0.0 ManualInstallation", "codec 1.0.0 ManualInstallation",
                                          "lib 1.0.0 ManualInstallation"}}),
    test::caseName);

// A package file that outgrows the size its list announced is cut off at
// once, whether its server announces the length or sends without end: no
// run goes on until the runner's limit ends it.
TEST_F(HostileRepository, ADownloadStopsBeyondItsAnnouncedSize)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app"}}});
    const QByteArray file = repository.file("app", "1.0.0");
    const struct {
        const char* what;
        test::HttpResponse response;
    } cases[] = {
        {.what = "a longer length", .response = test::HttpResponse::ok(file + QByteArray(5000, 'x'))},
        {.what = "without end", .response = test::HttpResponse::endless(file)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        repository.scriptFile("app", "1.0.0", {each.response});
        const Snapshot before = snapshot();
        const RunResult installing = zentor({"install", "app"});
        EXPECT_EQ(installing.exitCode, 1);
        EXPECT_FALSE(installing.timedOut);
        EXPECT_TRUE(installing.standardOutput.contains(R"({"first":"Error downloading.","second":"app"})"))
            << installing.standardOutput.toStdString();
        EXPECT_EQ(differences(before, snapshot()), QStringList());
        EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
        EXPECT_EQ(temporaryEntries(), QStringList{});

        const RunResult downloading = zentor({"download", "app"}, "plain");
        EXPECT_FALSE(downloading.timedOut);
        EXPECT_EQ(downloading.exitCode, 0);
        EXPECT_EQ(linesStartingWith(downloading.standardOutput, "Warning:"),
                  QStringList({"Warning: Failed to download 'app': DownloadError.",
                               "Warning: " + repository.url() + PackageRepository::fileName("app", "1.0.0")
                                   + " is larger than announced (" + QString::number(file.size()) + " bytes)."}))
            << downloading.standardOutput.toStdString();
        EXPECT_EQ(workingEntries(), QStringList{});
    }
}

// A list whose entry names a location that is refused (one that a reader
// decoding it twice takes for a URL with a login) leaves out that entry
// alone: the rest of its list, an entry whose file is named with an "@"
// among them, and another repository's packages are stored and install.
TEST_F(HostileRepository, ARefusedLocationLeavesOutItsEntryAlone)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app"}}, .listedFile = "app@1.0.0.zentor"});
    publish({.name = "evil", .files = {{"InstallDirectory/evil/evil.txt", "evil"}},
             .listedFile = "a/b:%2F%2Fc@d/q.zentor"});
    PackageRepository other;
    other.publish({.name = "extra", .files = {{"InstallDirectory/extra/extra.txt", "extra"}}});
    ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", repository.url(), other.url()}).exitCode, 0);

    const RunResult update = zentor({"update"}, "plain");
    EXPECT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
    const QStringList warnings = linesStartingWith(update.standardOutput, "Warning:");
    ASSERT_EQ(warnings.size(), 1) << update.standardOutput.toStdString();
    EXPECT_TRUE(warnings.first().startsWith("Warning: The package list of " + repository.url()
                                            + " offers evil in version 1.0.0 from the location \""))
        << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().endsWith("; it is left out.")) << warnings.first().toStdString();

    const RunResult install = zentor({"install", "app", "extra"}, "plain");
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(installed(),
              (QStringList{"app 1.0.0 ManualInstallation", "extra 1.0.0 ManualInstallation",
                           "lib 1.0.0 ManualInstallation"}));
    EXPECT_EQ(zentor({"install", "evil"}, "plain").exitCode, 1);
}

// A list without end, or announced beyond 1 GiB, fails its repository alone.
TEST_F(HostileRepository, AnEndlessListFailsItsRepositoryAlone)
{
    test::HttpResponse announced = test::HttpResponse::endless("{\"packages\": [");
    announced.withHeader("Content-Length", QByteArray::number(qint64(1) << 31));
    const test::BackgroundServer endless([&](test::LoopbackServer& server) {
        server.script("/announced/zentor-metadata.json", {announced});
        server.script("/endless/zentor-metadata.json", {test::HttpResponse::endless("{\"packages\": [")});
    });
    for (const QString folder : {"announced", "endless"}) {
        SCOPED_TRACE(folder.toStdString());
        const QString url = endless.url("/" + folder + "/").toString();
        ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", repository.url(), url}).exitCode, 0);
        const RunResult result = zentor({"update"}, "plain");
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"),
                  QStringList({"Warning: Failed to update repository cache.",
                               "Warning: " + url + "zentor-metadata.json is larger than 1073741824 bytes."}))
            << result.standardOutput.toStdString();
        EXPECT_EQ(installation.offeredPackages().size(), 1) << installation.offeredPackages().join('\n').toStdString();
    }
}

// A server that drips a byte now and then, far under the lowest rate, holds
// no run: once a window of it (2 s here) has passed, the transfer fails with
// a message that names the server, the run ends as any failed download ends
// it, and the same command runs next, against a server that answers.
TEST_F(HostileRepository, ADrippingServerEndsTheRunAndTheNextRunGoesOn)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app"}}});
    const QByteArray file = repository.file("app", "1.0.0");
    const test::HttpResponse drip = test::HttpResponse::trickled(file, 1, 500);
    // The list drips once, and is then redirected to the repository's own.
    const QByteArray list = "{\"packages\": [" + QByteArray(5000, ' ') + "]}";
    const test::BackgroundServer dripping([&](test::LoopbackServer& server) {
        server.script("/drip/zentor-metadata.json",
                      {test::HttpResponse::trickled(list, 1, 500),
                       test::HttpResponse::redirect(QUrl(repository.url() + "zentor-metadata.json"))});
    });
    ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", repository.url(), dripping.url("/drip/").toString()})
                  .exitCode,
              0);
    repository.scriptFile("app", "1.0.0", {drip, test::HttpResponse::ok(file)});
    const struct {
        const char* what;
        QStringList arguments;
        QString slowUrl;
        int exitCode;
        QString told;
    } cases[] = {
        {.what = "a list", .arguments = {"update"},
         .slowUrl = dripping.url("/drip/zentor-metadata.json").toString(), .exitCode = 0,
         .told = "Failed to update repository cache."},
        {.what = "a package file", .arguments = {"install", "app"},
         .slowUrl = repository.url() + PackageRepository::fileName("app", "1.0.0"), .exitCode = 1,
         .told = R"({"first":"Error downloading.","second":"app"})"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const RunResult dripped =
            zentor(each.arguments, "json", {.environment = {{"ZENTOR_TEST_TRANSFER_WINDOW_MS", "2000"}}});
        EXPECT_FALSE(dripped.timedOut);
        EXPECT_EQ(dripped.exitCode, each.exitCode) << dripped.standardOutput.toStdString();
        EXPECT_TRUE(dripped.standardOutput.contains(each.told)) << dripped.standardOutput.toStdString();
        EXPECT_TRUE(dripped.standardOutput.contains("Error transferring " + each.slowUrl
                                                    + " - too slow: under 1000 bytes a second over 2 seconds"))
            << dripped.standardOutput.toStdString();
        EXPECT_EQ(temporaryEntries(), QStringList{});

        const RunResult next = zentor(each.arguments);
        EXPECT_EQ(next.exitCode, 0) << next.standardOutput.toStdString() << next.standardError.toStdString();
        EXPECT_EQ(jsonWarnings(next), QStringList{}) << next.standardOutput.toStdString();
    }
    EXPECT_EQ(installed(), QStringList({"app 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}));
}

// "download NAME" saves a file under the name the list gives it only when
// that is a visible package file: the list cannot replace the user's files.
TEST_F(HostileRepository, DownloadNamesAFileTheListChoseOnlyForAPackageFile)
{
    publish({.name = "tool", .listedFile = "x/.bashrc"});
    publish({.name = "kit", .listedFile = "pool/kit-latest.zentor"});
    QFile mine(workingFile(".bashrc"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
    mine.close();

    const RunResult result = zentor({"download", "tool", "kit"}, "plain");
    EXPECT_EQ(result.exitCode, 0);
    QStringList comments = linesStartingWith(result.standardOutput, "Downloaded");
    comments.sort();
    EXPECT_EQ(comments, QStringList({"Downloaded 'kit' as '" + workingFile("kit-latest.zentor") + "'.",
                                     "Downloaded 'tool' as '" + workingFile("tool_1.0.0_any.zentor") + "'."}))
        << result.standardOutput.toStdString();
    EXPECT_EQ(workingEntries(), QStringList({".bashrc", "kit-latest.zentor", "tool_1.0.0_any.zentor"}));
    QFile kept(workingFile(".bashrc"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
}

// A file name that the system would read as another (a NUL ends it there),
// or that names no file of the folder, is never written: the download of a
// URL that gives one fails with the URL and the name, before anything is
// fetched (one whose path ends in "." or "..", which a request resolves
// away, is no URL as typed), and the user's file that the system would take
// for it stays.
TEST_F(HostileRepository, ADownloadNeverWritesUnderANameTheSystemReadsAsAnother)
{
    const struct {
        const char* what;
        QString urlTail;
        QString shownName = {};
        bool refusedAsTyped = false;
    } cases[] = {
        {.what = "a NUL", .urlTail = "notes.txt%00.zentor", .shownName = "notes.txt\\x00.zentor"},
        {.what = "a line break", .urlTail = "notes.txt%0A.zentor", .shownName = "notes.txt\\x0a.zentor"},
        {.what = "an escape", .urlTail = "%1B%5B2Jnotes.txt", .shownName = "\\x1b[2Jnotes.txt"},
        {.what = "the folder above", .urlTail = "..", .refusedAsTyped = true},
        {.what = "the folder itself", .urlTail = ".", .refusedAsTyped = true},
        {.what = "no name", .urlTail = "", .shownName = ""},
    };
    writeFile(workingFile("notes.txt"), "my notes");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const QString url = repository.url() + each.urlTail;
        const RunResult result = zentor({"download", url}, "plain");
        if (each.refusedAsTyped) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.standardError.startsWith("The URL '" + url + "' is not valid."))
                << result.standardError.toStdString();
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
            EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"),
                      QStringList({"Warning: Failed to download '" + url + "': FileError.",
                                   "Warning: Cannot save " + url + " as \"" + each.shownName
                                       + "\", which is no plain file name."}))
                << result.standardOutput.toStdString();
        }
        EXPECT_EQ(workingEntries(), QStringList{"notes.txt"});
        EXPECT_EQ(contentOf(workingFile("notes.txt")), "my notes");
    }
}

// The list names such a file for a package, by a URL of its own: "download
// NAME" saves it under the package's own name, and an install fails the
// package with the URL and the name, having written nothing.
TEST_F(HostileRepository, AListedFileNameTheSystemReadsAsAnotherIsNeverWritten)
{
    const test::BackgroundServer elsewhere([](test::LoopbackServer& server) {
        // The server reads the path decoded.
        server.serveBytes(QStringLiteral("/notes.txt") + QChar(0) + ".zentor", buildPackageFile({.name = "tool"}));
    });
    const QString url = elsewhere.url("/notes.txt%00.zentor").toString();
    publish({.name = "tool", .listedFile = url});
    writeFile(workingFile("notes.txt"), "my notes");

    const RunResult downloaded = zentor({"download", "tool"}, "plain");
    EXPECT_EQ(downloaded.exitCode, 0);
    EXPECT_EQ(linesStartingWith(downloaded.standardOutput, "Downloaded"),
              QStringList{"Downloaded 'tool' as '" + workingFile("tool_1.0.0_any.zentor") + "'."})
        << downloaded.standardOutput.toStdString();
    EXPECT_EQ(workingEntries(), QStringList({"notes.txt", "tool_1.0.0_any.zentor"}));
    EXPECT_EQ(contentOf(workingFile("notes.txt")), "my notes");
    EXPECT_FALSE(contentOf(workingFile("tool_1.0.0_any.zentor")).isEmpty());

    const Snapshot before = snapshot();
    const RunResult installing = zentor({"install", "tool"}, "plain");
    EXPECT_EQ(installing.exitCode, 1);
    EXPECT_TRUE(installing.standardOutput.contains("Error downloading.: tool\n"))
        << installing.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(installing.standardOutput, "Warning:"),
              QStringList({"Warning: Cannot save " + url
                               + " as \"notes.txt\\x00.zentor\", which is no plain file name."}))
        << installing.standardOutput.toStdString();
    EXPECT_EQ(differences(before, snapshot()), QStringList());
    EXPECT_EQ(temporaryEntries(), QStringList{});
}

// A URL is shown without its login, whether its file comes or not.
TEST_F(HostileRepository, DownloadShowsNoLogin)
{
    QUrl found(repository.url() + PackageRepository::fileName("lib", "1.0.0"));
    QUrl missing(repository.url() + "missing.zentor");
    for (QUrl* url : {&found, &missing}) {
        url->setUserName("reader");
        url->setPassword("secret");
    }
    const QString shownFound = found.toString(QUrl::RemoveUserInfo);
    const QString shownMissing = missing.toString(QUrl::RemoveUserInfo);
    for (const QString format : {"plain", "json"}) {
        SCOPED_TRACE(format.toStdString());
        QDir(runner.workingDirectory()).removeRecursively();
        QDir().mkpath(runner.workingDirectory());
        const RunResult result = zentor({"download", found.toString(), missing.toString()}, format);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(result.standardOutput.contains("secret") || result.standardOutput.contains("reader"))
            << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.contains("Downloaded '" + shownFound + "' as '"
                                                   + workingFile(PackageRepository::fileName("lib", "1.0.0")) + "'."))
            << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.contains("Failed to download '" + shownMissing + "': DownloadError."))
            << result.standardOutput.toStdString();
    }
}

} // namespace
} // namespace zentor::support

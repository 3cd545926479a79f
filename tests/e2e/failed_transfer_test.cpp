// A server that refuses, answers with an error or never answers fails the
// transfer of a list or a package file. update, install and download keep
// the texts they always gave and name, right after them, the URL that failed
// and why: once among the front end's warnings and once in the log, not
// again on standard error; a login that the URL carries shows in none of
// them.
#include "background_server.h"
#include "package_commands.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QString user = "reader";
const QString password = "s3cr3t";

// A silence this short ends a transfer here, where it would take a minute.
const RunOptions shortSilence{.environment = {{"ZENTOR_TEST_TRANSFER_TIMEOUT_MS", "500"}}};

QUrl withLogin(QUrl url)
{
    url.setUserName(user);
    url.setPassword(password);
    return url;
}

// What a run printed, with the log files it wrote.
struct TracedRun {
    RunResult result;
    QString log;
};

class FailedTransfer : public PackageCommands {
protected:
    // Each folder of the failing server fails every transfer of its files
    // in its own way; a folder of a port that nobody listens at refuses.
    struct Failure {
        const char* what;
        QUrl folder;
        QString cause;
    };

    static QVector<Failure> failuresOf(const test::BackgroundServer& server)
    {
        return {
            {.what = "refused", .folder = test::LoopbackServer::refusingUrl("/refused/"), .cause = "Connection refused"},
            {.what = "missing", .folder = server.url("/missing/"), .cause = "server replied: 404 Not Found"},
            {.what = "failing", .folder = server.url("/failing/"), .cause = "server replied: 500 Internal Server Error"},
            {.what = "silent", .folder = server.url("/silent/"), .cause = "timed out: nothing received for 0.5 seconds"},
        };
    }

    // The run, with the log files of earlier runs gone first.
    TracedRun traced(const QStringList& arguments, const QString& format) const
    {
        const QDir logs(applicationDataDirectory(runner) + "/logs");
        for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files))
            QFile::remove(logs.filePath(name));
        TracedRun run{.result = zentor(arguments, format, shortSilence), .log = {}};
        for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                run.log += QString::fromUtf8(file.readAll());
        }
        return run;
    }

    // The warnings of the front end that follow its first one: the
    // failure's own text, then the reason.
    static QStringList warnings(const RunResult& result, const QString& format)
    {
        if (format == "json")
            return jsonWarnings(result);
        QStringList lines = linesStartingWith(result.standardOutput, "Warning: ");
        for (QString& line : lines)
            line.remove(0, QStringLiteral("Warning: ").size());
        return lines;
    }

    // The log names the failure once, standard error not beside the front
    // end, and nothing shows the password.
    static void expectToldOnce(const TracedRun& run, const QString& failure)
    {
        EXPECT_FALSE(run.result.timedOut || run.result.crashed);
        EXPECT_EQ(run.result.standardError.count(failure), 0) << run.result.standardError.toStdString();
        EXPECT_EQ(run.log.count(failure), 1) << run.log.toStdString();
        for (const QString& text : {run.result.standardOutput, run.result.standardError, run.log})
            EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }

    const test::BackgroundServer failing{[](test::LoopbackServer& server) {
        for (const QString file : {"zentor-metadata.json", "package.zentor"}) {
            server.script("/failing/" + file, {test::HttpResponse::withStatus(500)});
            server.script("/silent/" + file, {test::HttpResponse::silent()});
        }
    }};
    const QVector<Failure> failures = failuresOf(failing);
};

// A repository whose list cannot be fetched: its failure, then why.
TEST_F(FailedTransfer, UpdateNamesTheListThatFailedAndWhy)
{
    for (const Failure& each : failures) {
        const QUrl list = each.folder.resolved(QUrl("zentor-metadata.json"));
        const QString failure = "Error transferring " + list.toString() + " - " + each.cause;
        for (const QString format : {"plain", "json"}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(each.what, format).toStdString());
            const TracedRun run =
                traced({"-c", "RepositoryUrl=" + withLogin(each.folder).toString(), "update"}, format);
            EXPECT_EQ(run.result.exitCode, 1);
            EXPECT_EQ(warnings(run.result, format),
                      QStringList({"Failed to update repository cache.", failure + "."}))
                << run.result.standardOutput.toStdString();
            expectToldOnce(run, failure);
        }
    }
}

// A list over ftp, or from a file of another host, is no URL that a
// repository is read from: refused as it is given, before anything is
// fetched, with the URL's login hidden; and so is a package file there.
TEST_F(FailedTransfer, AUrlOfAnotherSchemeOrAFileOfAnotherHostIsRefusedBeforeAnythingIsFetched)
{
    QUrl ftp = test::LoopbackServer::refusingUrl("/ftp/");
    ftp.setScheme("ftp");
    const QUrl remote("file://127.0.0.1/nowhere/");
    // A file URL is given without a login, which would make it one that
    // holds a login that cannot be told apart from the address.
    const struct {
        QUrl folder;
        QString cause;
    } cases[] = {
        {.folder = withLogin(ftp), .cause = "its scheme is none of http, https and file"},
        {.folder = remote, .cause = "a file URL names a file of this machine, with no host (\"file:///srv/varo/\")"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.folder.toString().toStdString());
        QUrl shown = each.folder;
        if (!shown.userInfo().isEmpty())
            shown.setUserInfo("***");
        const TracedRun update = traced({"-c", "RepositoryUrl=" + each.folder.toString(), "update"}, "plain");
        EXPECT_EQ(update.result.exitCode, 1);
        EXPECT_TRUE(update.result.standardError.startsWith("The repository URL \"" + shown.toString() + "\" is not a "
                                                           "valid address: " + each.cause + "; nothing was done."))
            << update.result.standardError.toStdString();
        const QUrl file = each.folder.resolved(QUrl("package.zentor"));
        QUrl fileShown = file;
        if (!fileShown.userInfo().isEmpty())
            fileShown.setUserInfo("***");
        const TracedRun download = traced({"download", file.toString()}, "plain");
        EXPECT_EQ(download.result.exitCode, 1);
        QString cause = each.cause;
        cause[0] = cause.at(0).toUpper();
        EXPECT_TRUE(download.result.standardError.startsWith("The URL '" + fileShown.toString() + "' is not valid. "
                                                             + cause + "."))
            << download.result.standardError.toStdString();
        for (const TracedRun& run : {update, download}) {
            for (const QString& text : {run.result.standardOutput, run.result.standardError, run.log})
                EXPECT_FALSE(text.contains(password)) << text.toStdString();
        }
    }
}

// A package file that cannot be fetched: install tells "Error downloading."
// beside its name and then why, download its own failure and then why.
TEST_F(FailedTransfer, InstallAndDownloadNameThePackageFileThatFailedAndWhy)
{
    for (const Failure& each : failures)
        repository.publish({.name = each.what, .listedFile = each.folder.resolved(QUrl("package.zentor")).toString()});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);

    for (const Failure& each : failures) {
        const QUrl file = each.folder.resolved(QUrl("package.zentor"));
        const QString failure = "Error transferring " + file.toString() + " - " + each.cause;
        for (const QString format : {"plain", "json"}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(each.what, format).toStdString());
            const TracedRun install = traced({"install", each.what}, format);
            EXPECT_EQ(install.result.exitCode, 1);
            EXPECT_EQ(warnings(install.result, format), QStringList{failure + "."})
                << install.result.standardOutput.toStdString();
            const QString told = format == "json"
                                     ? QStringLiteral(R"({"data":{"first":"Error downloading.","second":"%1"},)"
                                                      R"("method":"comment-pair"})"
                                                      "\n{\"data\":{\"comment\":\"%2.\",\"severity\":\"warning\"},"
                                                      "\"method\":\"comment\"}\n")
                                           .arg(each.what, failure)
                                     : QStringLiteral("Error downloading.: %1\nWarning: %2.\n").arg(each.what, failure);
            EXPECT_TRUE(install.result.standardOutput.contains(told)) << install.result.standardOutput.toStdString();
            expectToldOnce(install, failure);

            const TracedRun download = traced({"download", withLogin(file).toString()}, format);
            EXPECT_EQ(download.result.exitCode, 0);
            EXPECT_EQ(warnings(download.result, format),
                      QStringList({"Failed to download '" + file.toString() + "': DownloadError.", failure + "."}))
                << download.result.standardOutput.toStdString();
            expectToldOnce(download, failure);
        }
    }
    EXPECT_EQ(installed(), QStringList());
    EXPECT_EQ(temporaryEntries(), QStringList());
}

} // namespace
} // namespace zentor::support

#include "case_name.h"
#include "http_exchange.h"
#include "operation_run.h"
#include "pkg_operation_fixture.h"
#include "qt_printers.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

// The run's state when it is aborted inside a front-end call: which call,
// and what the installation looks like at the end.
struct AbortCase {
    const char* name;
    // The call of the run inside which the front end asks to abort.
    QString operation;
    QStringList arguments;
    bool upgrade;
    bool result;
    QStringList installed;
};

void PrintTo(const AbortCase& test, std::ostream* out)
{
    *out << test.name;
}

class PkgOperationAborts : public PkgOperationTest, public ::testing::WithParamInterface<AbortCase> {
protected:
    PkgOperationAborts()
    {
        // Each action reports its share, so the install actions stage prints
        // percentages of its own between the whole units.
        const QByteArray twoActions = R"([{"action": "debug-message", "text": "one"},
                                          {"action": "debug-message", "text": "two"}])";
        offer({.name = "lib", .actionsJson = twoActions});
        offer({.name = "app", .depends = {"lib"}, .actionsJson = twoActions});
    }
};

TEST_P(PkgOperationAborts, StopsAndUndoesWhatTheStageDid)
{
    const AbortCase& test = GetParam();
    if (test.upgrade) {
        ASSERT_EQ(install({"app"}), true);
        offer({.name = "app", .version = "2.0.0", .depends = {"lib"}});
        io->clearCalls();
    }
    onCall(test.operation, test.arguments, [this] { EXPECT_TRUE(io->requestAbort()); });

    EXPECT_EQ(test.upgrade ? upgrade() : install({"app"}), test.result);

    EXPECT_EQ(installed(), test.installed);
    EXPECT_EQ(tempEntries(), QStringList{});
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Abort requested."));
    EXPECT_EQ(lastHistory().success, test.result ? 1 : 0);
}

const QStringList untouched{};
const QStringList oldVersion{"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"};

INSTANTIATE_TEST_SUITE_P(
    Stages, PkgOperationAborts,
    ::testing::Values(
        AbortCase{.name = "Downloaded", .operation = "printCommentPair", .arguments = {"Downloaded", "lib"},
                  .upgrade = false, .result = false, .installed = untouched},
        AbortCase{.name = "Validated", .operation = "printCommentPair", .arguments = {"Validated", "lib"},
                  .upgrade = false, .result = false, .installed = untouched},
        AbortCase{.name = "Unpacked", .operation = "printCommentPair", .arguments = {"Unpacked", "lib"},
                  .upgrade = false, .result = false, .installed = untouched},
        // The first of two packages is in place: it is taken out again.
        AbortCase{.name = "Installed", .operation = "printCommentPair", .arguments = {"Installed", "lib"},
                  .upgrade = false, .result = false, .installed = untouched},
        // 8 of 10 units done and half of the install actions run.
        AbortCase{.name = "InstallActions", .operation = "printProgress", .arguments = {"85"},
                  .upgrade = false, .result = false, .installed = untouched},
        // Removing the old version goes on; the new one is taken out again
        // and the old one put back.
        AbortCase{.name = "UpgradeUninstall", .operation = "printCommentPair", .arguments = {"Uninstalled", "app"},
                  .upgrade = true, .result = false, .installed = oldVersion},
        AbortCase{.name = "UpgradeInstall", .operation = "printCommentPair", .arguments = {"Installed", "app"},
                  .upgrade = true, .result = false, .installed = oldVersion},
        // Nothing is left to stop: the run ends as it would have.
        AbortCase{.name = "CleanUp",
                  .operation = "printComment",
                  .arguments = {"Starting cleaning of temporary files."},
                  .upgrade = false,
                  .result = true,
                  .installed = {"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}}),
    caseName);

class PkgOperationAbort : public PkgOperationTest {};

TEST_F(PkgOperationAbort, DuringTheCalculationDownloadsNothing)
{
    offer({.name = "app"});
    auto install = operation();
    install->setInstallNames({PackageName("app")});
    QSignalSpy finished(install.get(), &op::Operation::finished);

    install->exec();
    EXPECT_TRUE(io->requestAbort());
    ASSERT_TRUE(finished.wait(30000));

    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_EQ(server.requestCount(servedPath("app", "1.0.0")), 0);
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(tempEntries(), QStringList{});
}

TEST_F(PkgOperationAbort, EndsAStalledDownload)
{
    offer({.name = "app"});
    const QString path = servedPath("app", "1.0.0");
    server.script(path, {HttpResponse::stalled(QByteArray(4096, 'x'), 100)});
    QObject::connect(&server, &LoopbackServer::requestReceived, &server, [this, path](const HttpRequest& request) {
        if (request.path == path)
            io->requestAbort();
    });

    EXPECT_EQ(install({"app"}), false);

    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(tempEntries(), QStringList{});
    EXPECT_FALSE(io->operations().contains("printCommentPair"));
}

TEST_F(PkgOperationAbort, TwiceIsOneRequest)
{
    offer({.name = "app"});
    onCall("printCommentPair", {"Downloaded", "app"}, [this] {
        EXPECT_TRUE(io->requestAbort());
        // The first request unsubscribes a real front end; this one calls
        // the operation directly, as a console interrupt could.
        emit io->abortRequested();
    });

    EXPECT_EQ(install({"app"}), false);

    const QStringList warnings = capture.texts(QtWarningMsg);
    EXPECT_EQ(warnings.count("Abort requested."), 1);
    EXPECT_EQ(warnings.count("Already aborted."), 1);
    EXPECT_LT(warnings.indexOf("Abort requested."), warnings.indexOf("Already aborted."));
}

TEST_F(PkgOperationAbort, DuringTheUninstallOfAnUninstallChangesNothing)
{
    offer({.name = "app"});
    ASSERT_EQ(install({"app"}), true);
    onCall("printCommentPair", {"Uninstalled", "app"}, [this] { io->requestAbort(); });

    EXPECT_EQ(uninstall({"app"}), true);

    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(lastHistory().success, 1);
}

} // namespace
} // namespace zentor::test

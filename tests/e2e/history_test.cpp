/*
 * End-to-end tests for the history command. The fixture creates a package registry file inside a
 * temporary installation directory and fills its operation history table with records. It then
 * runs the command-line program against that directory and compares the program's exit code and
 * output, in plain or JSON form, with expected field rows. Every run through history() sets TZ so
 * that stored UTC times are shown two hours later.
 */
#include "e2e_support.h"
#include "op/history_record.h"
#include "registry/package_registry.h"
#include "runner/zentor_runner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace zentor::support {
namespace {

using op::HistoryRecord;
using Rows = QVector<QPair<QString, QString>>;

// Local time two hours ahead of UTC, whatever the machine's zone.
const RunOptions twoHoursEastOfUtc{.environment = {{"TZ", "XYZ-2"}}};

class History : public ::testing::Test {
protected:
    // A fixture constructor cannot use fatal assertions, so a failed creation is reported with
    // EXPECT_TRUE and leaves registry empty.
    History()
    {
        auto created = registry::PackageRegistry::create(installation.filePath("zentor.registry"), "win32-release-amd64");
        EXPECT_TRUE(created);
        if (created)
            registry.emplace(std::move(*created));
    }

    // ASSERT_EQ compares the size of the insert's result with the number of records given, so the
    // test stops if that size differs.
    void record(const std::vector<HistoryRecord>& records) const
    {
        ASSERT_EQ(registry->pkgOperationHistoryTable().insert(records, {}, &HistoryRecord::recordId).size(),
                  records.size());
    }

    // The global options come before the subcommand, and extra arguments such as --last go after
    // it.
    RunResult history(const QStringList& arguments = {}, const QString& format = "plain") const
    {
        return runner.run(QStringList{"--format", format, "--installdir", installation.path(), "history"} + arguments,
                          twoHoursEastOfUtc);
    }

    ZentorRunner runner;
    // This path is passed as --installdir, so the program reads the same registry file that
    // record() wrote.
    QTemporaryDir installation;
    std::optional<registry::PackageRegistry> registry;
};

// Stored times are UTC; the expected rows show them two hours later, so 10:20:30.456Z becomes
// 12:20:30.456. An empty frontend is set here and shows as empty text, not as None.
const HistoryRecord completedInstall{.operation = "install",
                                     .started = "2024-05-01T10:20:30.456Z",
                                     .ended = "2024-05-01T10:21:00.000Z",
                                     .frontend = "",
                                     .packages = "a b",
                                     .success = 1,
                                     .rebootRequired = 0};
// The process ended before the run was completed.
const HistoryRecord unfinishedUpgrade{.operation = "upgrade",
                                      .started = "2024-05-02T08:00:00.000Z",
                                      .frontend = "ui --restart",
                                      .success = 0,
                                      .rebootRequired = 0};
// This run crosses midnight in local time: 23:30Z on May 3 shows as 01:30 on May 4.
const HistoryRecord failedUninstall{.operation = "uninstall",
                                    .started = "2024-05-03T23:30:00.000Z",
                                    .ended = "2024-05-04T00:00:01.500Z",
                                    .packages = "c",
                                    .success = 0,
                                    .error = "one;two",
                                    .rebootRequired = 1};

const Rows completedInstallRows{{"operation", "install"},
                                {"started", "2024-05-01T12:20:30.456"},
                                {"ended", "2024-05-01T12:21:00.000"},
                                {"frontend", ""},
                                {"packages", "a b"},
                                {"result", "success"},
                                {"rebootRequired", "false"}};
// With no end time or packages stored, the row shows empty text and Unknown. A success value of 0
// shows as failure.
const Rows unfinishedUpgradeRows{{"operation", "upgrade"},
                                 {"started", "2024-05-02T10:00:00.000"},
                                 {"ended", ""},
                                 {"frontend", "ui --restart"},
                                 {"packages", "Unknown"},
                                 {"result", "failure"},
                                 {"rebootRequired", "false"}};
// The error row is present only here, and failedUninstall is the only record that stores an error.
const Rows failedUninstallRows{{"operation", "uninstall"},
                               {"started", "2024-05-04T01:30:00.000"},
                               {"ended", "2024-05-04T02:00:01.500"},
                               {"frontend", "None"},
                               {"packages", "c"},
                               {"result", "failure"},
                               {"rebootRequired", "true"},
                               {"error", "one;two"}};

TEST_F(History, ShowsEveryRunNewestFirstInLocalTime)
{
    // The records are inserted oldest first, so the expected output below is in reverse order.
    record({completedInstall, unfinishedUpgrade, failedUninstall});

    const RunResult all = history();
    // Streaming the program's stderr makes a failure message show why the run failed.
    EXPECT_EQ(all.exitCode, 0) << all.standardError.toStdString();
    EXPECT_EQ(all.standardOutput, plainTable("uninstall", failedUninstallRows)
                                      + plainTable("upgrade", unfinishedUpgradeRows)
                                      + plainTable("install", completedInstallRows));

    // With --last, only the newest run, the uninstall, is printed as a single JSON message.
    const RunResult last = history({"--last"}, "json");
    EXPECT_EQ(last.exitCode, 0);
    EXPECT_EQ(jsonMessages(last.standardOutput), QVector<QJsonObject>{jsonTable("uninstall", failedUninstallRows)});
}

// Rows are shown as they are stored: an unknown kind as it is, a time that
// does not parse as the empty text, a missing flag as not set.
TEST_F(History, ShowsUnusualRowsAsStored)
{
    record({{.operation = "repair", .started = "yesterday"}});
    const RunResult result = history();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, plainTable("repair", {{"operation", "repair"},
                                                           {"started", ""},
                                                           {"ended", ""},
                                                           {"frontend", "None"},
                                                           {"packages", "Unknown"},
                                                           {"result", "failure"},
                                                           {"rebootRequired", "false"}}));
}

TEST_F(History, FailsWithoutRuns)
{
    // The registry exists but holds no records, so the command exits with 1.
    const RunResult empty = history();
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.standardOutput, "Not Found!\n");

    const QTemporaryDir withoutRegistry;
    // This calls runner directly because history() always points at the fixture's installation. It
    // also passes no format option and no TZ setting.
    const RunResult noRegistry = runner.run({"--installdir", withoutRegistry.path(), "history"});
    EXPECT_EQ(noRegistry.exitCode, 1);
    EXPECT_EQ(noRegistry.standardOutput, "Warning: Registry is not available.\nWarning: Failed to load history.\n"
                                             + emptyInstallationWarning(withoutRegistry.path()));
}

} // namespace
} // namespace zentor::support

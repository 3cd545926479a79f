/*
 * Tests how a package operation installs, upgrades and uninstalls against offered packages, and
 * what it reports. Each test offers packages through the shared fixture and runs the operation. It
 * then checks the installed rows, the files under the install path, the progress values sent to
 * the fake front end, the leftover temporary entries and the last history row. A parameterized
 * suite goes through the ways of configuring an operation and checks the history row each one
 * leaves. Other cases cover refusing URLs, failing actions, rollback, bad signatures, a plan
 * outliving a repository list change, reboot notices and the restart command.
 */
#include "case_name.h"
#include "pkg_operation_fixture.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {



// An empty subclass that gives the single-run tests their own suite name while sharing the
// fixture's helpers and state.
class PkgOperationRuns : public PkgOperationTest {};

TEST_F(PkgOperationRuns, InstallsWithDependenciesAndCountsProgressInWholeUnits)
{
    // Only "app" is named for install, so "lib" comes in as a dependency and is recorded with
    // DependencyInstallation rather than ManualInstallation.
    offer({.name = "lib"});
    offer({.name = "app", .depends = {"lib"}});

    EXPECT_EQ(install({"app"}), true);

    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}));
    EXPECT_TRUE(QFile::exists(installPath("app/1.0.0.txt")));
    EXPECT_TRUE(QFile::exists(installPath("lib/1.0.0.txt")));
    // Two packages: 4 x 2 + 1 (install actions) + 1 (clean-up) = 10 units.
    EXPECT_EQ(progress(), (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // A run that succeeds leaves no temporary entries behind.
    EXPECT_EQ(tempEntries(), QStringList{});

    const op::HistoryRecord history = lastHistory();
    EXPECT_EQ(history.operation, "install");
    EXPECT_EQ(history.packages, "app");
    // The front end is empty because no restart command was set; compare
    // StartsTheRestartCommandWithItsArgumentsUnchanged.
    EXPECT_EQ(history.frontend, "");
    EXPECT_EQ(history.success, 1);
    EXPECT_EQ(history.error, std::nullopt);
    EXPECT_EQ(history.rebootRequired, 0);
    EXPECT_TRUE(history.ended.has_value());
}

// One package gives 4 + 1 + 1 = 6 units, and each step is 100 * k / 6 cut to a whole number: 100/6
// = 16.67 becomes 16 and 200/6 = 33.3 becomes 33. Uninstalling takes 3 units, so it reports 33,
// 66, 100.
TEST_F(PkgOperationRuns, OnePackageProgressesBySixths)
{
    offer({.name = "app"});
    EXPECT_EQ(install({"app"}), true);
    EXPECT_EQ(progress(), (QList<int>{16, 33, 50, 66, 83, 100}));

    // The recorded front-end calls are cleared so that progress() reports only the uninstall's
    // values.
    io->clearCalls();
    EXPECT_EQ(uninstall({"app"}), true);
    EXPECT_EQ(progress(), (QList<int>{33, 66, 100}));
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_FALSE(QFile::exists(installPath("app/1.0.0.txt")));
}

// What a run leaves in its history row: the kind and the names it was asked
// for, amended by an upgrade's plan, then its result and errors.
struct HistoryCase {
    // Shown by PrintTo and used by the name generator as the instance name.
    const char* name;
    // Applied to a fresh operation before it runs; it sets the names, URLs or flags that the case
    // is about.
    std::function<void(op::PkgOperation&)> configure;
    QString operation;
    // Space-joined names as stored; nullopt when the run stops before it knows what kind of
    // operation it is (the "unknown" cases).
    std::optional<QString> packages;
    bool result;
    std::optional<QString> error;
};

// GoogleTest uses this overload to print a parameter, so failure messages show only the case name
// and not the lambda.
void PrintTo(const HistoryCase& test, std::ostream* out)
{
    *out << test.name;
}

// A parameterized suite: each HistoryCase below runs RecordsTheRun once.
class PkgOperationHistory : public PkgOperationTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(PkgOperationHistory, RecordsTheRun)
{
    // Both packages are offered for every case, so the names "ghost" and "phantom" are the only
    // unknown ones.
    offer({.name = "app"});
    offer({.name = "lib"});
    const HistoryCase& test = GetParam();
    auto operation = this->operation();
    test.configure(*operation);

    EXPECT_EQ(run(*operation), test.result);

    const op::HistoryRecord history = lastHistory();
    EXPECT_EQ(history.operation, test.operation);
    EXPECT_EQ(history.packages, test.packages);
    EXPECT_EQ(history.success, test.result ? 1 : 0);
    EXPECT_EQ(history.error, test.error);
    EXPECT_EQ(history.frontend, "");
    // Both timestamps are expected in UTC form ending in 'Z', and an end time is written even when
    // the run fails.
    EXPECT_TRUE(history.started.endsWith('Z') && history.ended && history.ended->endsWith('Z'));
    if (test.error) {
        // Each recorded error must also have reached the user as a warning with exactly that text.
        EXPECT_TRUE(io->calls().contains(FakeInputOutput::Call{"printWarning", {*test.error}}));
    }
}

// Turns plain strings into PackageName values for the setters, keeping their order.
QVector<PackageName> names(const QStringList& list)
{
    QVector<PackageName> result;
    for (const QString& name : list)
        result.append(PackageName(name));
    return result;
}

// The last argument is the name generator that GoogleTest uses for each instance's suffix.
INSTANTIATE_TEST_SUITE_P(
    Runs, PkgOperationHistory,
    ::testing::Values(
        HistoryCase{.name = "Install",
                    .configure = [](op::PkgOperation& o) { o.setInstallNames(names({"app", "lib"})); },
                    .operation = "install",
                    .packages = "app lib",
                    .result = true,
                    .error = std::nullopt},
        HistoryCase{.name = "InstallUpgrade",
                    .configure =
                        [](op::PkgOperation& o) {
                            // With upgrade on, the listed names are followed by the upgrade plan's
                            // names: "app" is installed first and then planned as an upgrade,
                            // which gives "app app".
                            o.setInstallNames(names({"app"}));
                            o.setUpgrade(true);
                        },
                    .operation = "install-upgrade",
                    .packages = "app app",
                    .result = true,
                    .error = std::nullopt},
        // Nothing installed, nothing to upgrade: the amended list is empty.
        HistoryCase{.name = "Upgrade",
                    .configure = [](op::PkgOperation& o) { o.setUpgrade(true); },
                    .operation = "upgrade",
                    .packages = "",
                    .result = true,
                    .error = std::nullopt},
        HistoryCase{.name = "Uninstall",
                    .configure = [](op::PkgOperation& o) { o.setRemoveNames(names({"ghost"})); },
                    .operation = "uninstall",
                    .packages = "ghost",
                    .result = false,
                    .error = "The following packages are unknown: ghost, aborting."},
        HistoryCase{.name = "UnknownOnBothSides",
                    .configure =
                        [](op::PkgOperation& o) {
                            // Unknown names on both sides are reported together in one error,
                            // install side first, but the history keeps only the install names.
                            o.setInstallNames(names({"ghost"}));
                            o.setRemoveNames(names({"phantom"}));
                        },
                    .operation = "install",
                    .packages = "ghost",
                    .result = false,
                    .error = "The following packages are unknown: ghost, phantom, aborting."},
        HistoryCase{.name = "ContinueWithoutState",
                    .configure = [](op::PkgOperation& o) { o.setContinuePostponed(true); },
                    .operation = "unknown",
                    .packages = std::nullopt,
                    .result = false,
                    .error = "0 postponed operation records found - should be 1. Nothing is postponed; run "
                             "upgrade to finish."},
        // Package files and URLs are refused before anything is fetched, shown
        // as they were typed (the login hidden by the command line's parser),
        // not as the repaired URL read from them.
        HistoryCase{.name = "Urls",
                    .configure =
                        [](op::PkgOperation& o) {
                            o.setInstallNames(names({"app"}));
                            o.setPackageUrls({QUrl::fromLocalFile("/srv/packages/tool.zentor"),
                                              QUrl::fromUserInput("http://[::1")});
                            o.setPackageUrlTexts({"/srv/packages/tool.zentor", "http://[::1"});
                        },
                    .operation = "install",
                    .packages = "app",
                    .result = false,
                    .error = "Installing from URLs or files is not supported: /srv/packages/tool.zentor, "
                             "http://[::1, aborting."},
        HistoryCase{.name = "OnlyUrls",
                    .configure =
                        [](op::PkgOperation& o) {
                            // With only URLs and no names, the run is refused before a kind is
                            // chosen, so the row reads "unknown" with no packages.
                            o.setPackageUrls({QUrl::fromLocalFile("/srv/packages/tool.zentor")});
                            o.setPackageUrlTexts({"/srv/packages/tool.zentor"});
                        },
                    .operation = "unknown",
                    .packages = std::nullopt,
                    .result = false,
                    .error = "Installing from URLs or files is not supported: /srv/packages/tool.zentor, aborting."}),
    caseName);

// The refusal comes before any download: the server never sees a request for app's file, and no
// progress is reported.
TEST_F(PkgOperationRuns, RefusedUrlsFetchNothing)
{
    offer({.name = "app"});
    auto install = operation();
    install->setInstallNames({PackageName("app")});
    install->setPackageUrls({QUrl::fromLocalFile("/srv/packages/tool.zentor")});

    EXPECT_EQ(run(*install), false);
    EXPECT_EQ(server.requestCount(servedPath("app", "1.0.0")), 0);
    EXPECT_FALSE(io->operations().contains("printProgress"));
}

// The first action's script exits with 1, yet the debug message after it still runs. The install
// counts as successful, and the failure is recorded in the history error.
TEST_F(PkgOperationRuns, FailedActionsAreRecordedButTheRunSucceeds)
{
    offer({.name = "app",
           .dataFiles = {{"InstallDirectory/app/fail.sh", shellScript("exit 1")}},
           .actionsJson = R"([{"action": "run-executable", "path": "InstallDirectory/app/fail.sh",
                               "install-args": [], "uninstall-args": []},
                              {"action": "debug-message", "text": "still runs"}])"});

    EXPECT_EQ(install({"app"}), true);

    const op::HistoryRecord history = lastHistory();
    EXPECT_EQ(history.success, 1);
    // Several errors are joined with ';' in one history field: the per-action failure comes first,
    // then the summary.
    EXPECT_EQ(history.error,
              "Failed to run install action \"run-executable\" for package \"app\";Failed to run install actions.");
    // A failed action asks for a restart.
    EXPECT_EQ(history.rebootRequired, 1);
    EXPECT_TRUE(io->operations().contains("notifyRebootRequired"));
    // Exactly one table of executed actions is printed; its rows are sorted before the comparison
    // because their order is not fixed.
    const QVector<QStringList> tables = io->argumentsOf("printTable");
    ASSERT_EQ(tables.size(), 1);
    QStringList rows = tables.front();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"ExecutedActions", "app=debug-message", "app=run-executable"}));
}

// After app and lib are installed, version 2.0.0 of both is offered. The upgrade must replace both
// files and keep each package's install reason.
TEST_F(PkgOperationRuns, UpgradesAndTheNewVersionsKeepTheirReasons)
{
    offer({.name = "lib"});
    offer({.name = "app", .depends = {"lib"}});
    ASSERT_EQ(install({"app"}), true);
    offer({.name = "lib", .version = "2.0.0"});
    offer({.name = "app", .version = "2.0.0", .depends = {"lib"}});
    // The calls are cleared so that progress() covers only the upgrade run.
    io->clearCalls();

    EXPECT_EQ(upgrade(), true);

    EXPECT_EQ(installed(), (QStringList{"app 2.0.0 ManualInstallation", "lib 2.0.0 DependencyInstallation"}));
    EXPECT_FALSE(QFile::exists(installPath("app/1.0.0.txt")));
    EXPECT_TRUE(QFile::exists(installPath("app/2.0.0.txt")));
    const op::HistoryRecord history = lastHistory();
    EXPECT_EQ(history.operation, "upgrade");
    // The upgraded names are recorded in no fixed order, so they are split and sorted first.
    QStringList packages = history.packages.value_or("").split(' ');
    packages.sort();
    EXPECT_EQ(packages, (QStringList{"app", "lib"}));
    // Two removals, two installs: 4 x 2 + 2 + 1 + 1 + 1.
    EXPECT_EQ(progress().size(), 13);
    EXPECT_EQ(progress().back(), 100);
}

// Rollback: lib installs first, then app fails on a file already in its place. lib is removed
// again, nothing stays installed and the blocking file is left alone.
TEST_F(PkgOperationRuns, ASecondPackageThatFailsTakesTheFirstOutAgain)
{
    offer({.name = "lib", .actionsJson = R"([{"action": "debug-message", "text": "lib"}])"});
    offer({.name = "app", .depends = {"lib"}, .actionsJson = R"([{"action": "debug-message", "text": "app"}])"});
    // A file nobody installed stands where app's file goes.
    QDir().mkpath(installPath("app"));
    // An empty file created outside any package makes app's install fail on its own file.
    QFile blocker(installPath("app/1.0.0.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(install({"app"}), false);

    EXPECT_EQ(installed(), QStringList{});
    EXPECT_FALSE(QFile::exists(installPath("lib/1.0.0.txt")));
    EXPECT_TRUE(QFile::exists(installPath("app/1.0.0.txt")));
    // What is in the way, and what to do about it.
    const QString reason = QStringLiteral("\"%1\" is already there and belongs to no installed package (move it "
                                          "away, then run the command again)")
                               .arg(installPath("app/1.0.0.txt"));
    // The failure is printed as a comment pair naming the package. On a mismatch the number of
    // recorded calls is shown to help debugging.
    EXPECT_TRUE(io->calls().contains(
        FakeInputOutput::Call{"printCommentPair", {"Failed to install: " + reason + ".", "app"}}))
        << io->calls().size();
    // Neither package's debug-message install action ran, so the actions of the installed lib did
    // not run before the rollback either.
    EXPECT_FALSE(capture.contains("install-action 'debug-message'"));
    EXPECT_EQ(tempEntries(), QStringList{});
    EXPECT_EQ(lastHistory().success, 0);
}

// app's signature is foreign, and the check fails before lib, which is valid, gets installed. No
// temporary files are left.
TEST_F(PkgOperationRuns, ABadSignatureStopsTheRunBeforeAnythingIsInstalled)
{
    offer({.name = "lib"});
    offer({.name = "app", .depends = {"lib"}, .foreignSignature = true});

    EXPECT_EQ(install({"app"}), false);

    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(lastHistory().error, "Invalid signature: 'app'.");
    EXPECT_EQ(tempEntries(), QStringList{});
}

// The download locations are those the plan was made from, not looked up
// again per package: a list that changes meanwhile changes nothing.
TEST_F(PkgOperationRuns, APackageThatLeftTheListAfterThePlanIsFetchedFromWhereThePlanFoundIt)
{
    // exec starts the run without waiting for it. The spy catches the finished signal so that the
    // test can change the registry in the meantime.
    offer({.name = "app"});
    auto install = operation();
    install->setInstallNames({PackageName("app")});
    QSignalSpy finished(install.get(), &op::Operation::finished);

    install->exec();
    // The plan is made; the repository list changes before it is carried out.
    ASSERT_FALSE(registry.deleteStaleRepositoryPackages().has_value());
    ASSERT_TRUE(finished.wait(30000));

    // The first argument of the first finished emission is the operation's result.
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(tempEntries(), QStringList{});
}

// The package "needs-restart" asks for a restart on install and on uninstall alike. Each run
// notifies exactly once and sets rebootRequired in its history. An ordinary package afterwards
// records 0, so the flag does not carry over.
TEST_F(PkgOperationRuns, APackageNamedInTheEnvironmentAsksForARestart)
{
    offer({.name = "needs-restart"});
    for (const bool installing : {true, false}) {
        SCOPED_TRACE(installing ? "install" : "uninstall");
        io->clearCalls();
        EXPECT_EQ(installing ? install({"needs-restart"}) : uninstall({"needs-restart"}), true);
        EXPECT_EQ(io->operations().count("notifyRebootRequired"), 1);
        EXPECT_EQ(lastHistory().rebootRequired, 1);
    }
    offer({.name = "app"});
    EXPECT_EQ(install({"app"}), true);
    EXPECT_EQ(lastHistory().rebootRequired, 0);
}

TEST_F(PkgOperationRuns, StartsTheRestartCommandWithItsArgumentsUnchanged)
{
    offer({.name = "app"});
    const QString log = tempPath() + "-restart.log";
    auto install = operation();
    install->setInstallNames({PackageName("app")});
    // With sh -c, the words after the script become $0 and $1. Writing them with '|' after each
    // shows that "two words" reached the command as one argument.
    install->setRestartUiCommand({"/bin/sh", "-c", "printf '%s|' \"$0\" \"$1\" > " + log, "two words", "x"});

    EXPECT_EQ(run(*install), true);

    // The command may write its log after the run has returned, so the test polls for up to 10
    // seconds before it reads the log.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(log).size() > 0; }, 10000));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "two words|x|");
    // The history's frontend field records the whole command line, joined with single spaces and
    // without extra quoting.
    EXPECT_EQ(lastHistory().frontend, "/bin/sh -c printf '%s|' \"$0\" \"$1\" > " + log + " two words x");
    QFile::remove(log);
}

} // namespace
} // namespace zentor::test

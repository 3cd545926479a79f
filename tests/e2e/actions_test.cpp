/*
 * Tests the run-actions and check commands end to end. The fixture builds a temporary installation
 * whose registry records two packages and their actions, and writes shell scripts that log each
 * run's arguments. Each test runs the program through the runner against that installation. It
 * then compares what the program printed in plain, ansi or json form with the expected text,
 * together with the script log, the named event's state and the program's own log files. Steps
 * that a test takes are not undone, so later steps see the state that earlier ones left.
 */
#include "action_recorder.h"
#include "e2e_support.h"
#include "runner/zentor_runner.h"
#include "scoped_environment.h"
#include "winsim/named_event.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

using registry::InstalledFile;
using types::DirectoryKey;

// An installation whose registry records two packages with actions:
//   suite-tool: its program bin/tool.sh, run with arguments that hold blanks
//     and checked with "check"; a debug message; the named event
//     "Global\suite-ready", which the test creates.
//   suite-broken: a program that always fails.
// The program writes each run's arguments, one "[argument]" each, as a line
// of tool.log in the installation directory; its check fails while the file
// "check-fails" exists there.
class ActionCommands : public ::testing::Test {
protected:
    // rootVariable is set from runner.systemRoot(), so runner must be built first; the members'
    // declaration order (runner before rootVariable) makes that hold.
    ActionCommands()
        : rootVariable("ZENTOR_SYSTEM_ROOT", runner.systemRoot().toLocal8Bit())
    {
        // The simulated root is reset here and again in the destructor, so no event or store state
        // carries over from another test.
        winsim::resetSystemRoot();
        // Each argument is logged in brackets so that blanks show, for example " padded " becomes
        // "[ padded ]". The echo ends the run's line. The script exits 1 only when its first
        // argument is "check" and check-fails exists.
        writeProgram("bin/tool.sh",
                     "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$(dirname \"$0\")/../tool.log\"\n"
                     "echo >> \"$(dirname \"$0\")/../tool.log\"\n"
                     "[ \"$1\" = check ] && [ -e \"$(dirname \"$0\")/../check-fails\" ] && exit 1\n"
                     "exit 0");
        writeProgram("bin/fail.sh", "exit 1");

        // If the registry cannot be made, the failure is recorded and the constructor returns with
        // no packages recorded, so the tests then fail on their own checks.
        std::expected<registry::PackageRegistry, registry::err::Error> registry =
            registry::PackageRegistry::create(installDir.filePath("zentor.registry"), "win32-release-amd64");
        EXPECT_TRUE(registry.has_value());
        if (!registry)
            return;
        testing::ActionRecorder recorder(*registry);

        // installPackage returns the package's id, which ties each following record() call to that
        // package.
        const int tool = recorder.installPackage("suite-tool", {{"bin/tool.sh", DirectoryKey::InstallDirectory, false}});
        registry::RunExecutableActionRow program;
        program.path = QStringLiteral("InstallDirectory/bin/tool.sh");
        // The arguments are a JSON array, so "two words" reaches the script as one argument and
        // the padding in " padded " is kept.
        program.install_args = QStringLiteral(R"(["install","two words"," padded "])");
        program.uninstall_args = QStringLiteral(R"(["uninstall","a  b"])");
        // With only 0 counted as success, fail.sh's exit 1 makes every run of suite-broken's
        // program a failure.
        program.success_exit_codes = QStringLiteral("[0]");
        program.check_args = QStringLiteral(R"(["check"])");
        recorder.record(tool, program);
        registry::DebugMessageActionRow message;
        message.text = QStringLiteral("Hello from the suite");
        recorder.record(tool, message);
        registry::WinSetEventActionRow event;
        event.name = QStringLiteral("Global\\suite-ready");
        recorder.record(tool, event);

        const int broken = recorder.installPackage("suite-broken", {{"bin/fail.sh", DirectoryKey::InstallDirectory, false}});
        registry::RunExecutableActionRow failing;
        failing.path = QStringLiteral("InstallDirectory/bin/fail.sh");
        failing.install_args = QStringLiteral("[]");
        failing.uninstall_args = QStringLiteral("[]");
        failing.success_exit_codes = QStringLiteral("[0]");
        failing.check_args = QStringLiteral("[]");
        recorder.record(broken, failing);
    }
    ~ActionCommands() override { winsim::resetSystemRoot(); }

    void writeProgram(const QString& path, const QByteArray& body)
    {
        // The parent folder (bin) is made first, because QFile::open does not create folders.
        QDir().mkpath(QFileInfo(installDir.filePath(path)).absolutePath());
        QFile file(installDir.filePath(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // The owner's execute right lets the program start the script through its "#!/bin/sh"
        // line.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    RunResult run(const QStringList& arguments, const QString& format = "plain") const
    {
        // The format and installation options come before the test's own arguments.
        return runner.run(QStringList{"--format", format, "--installdir", installDir.path()} + arguments);
    }

    // Each non-empty line of tool.log is one run of the script. A missing log means no run, and
    // gives an empty list.
    QStringList programRuns() const
    {
        QFile log(installDir.filePath("tool.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The text of the run's log files.
    QString logText() const
    {
        QString text;
        // Only files matching zentor-*.log in the logs folder under the application data directory
        // are read; a file that cannot be opened is skipped.
        const QDir logs(applicationDataDirectory(runner) + "/logs");
        for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    ZentorRunner runner;
    ScopedEnvironmentVariable rootVariable;
    QTemporaryDir installDir;
};

TEST_F(ActionCommands, RunActionsRunsARecordedPackagesActionsAgain)
{
    // The event is created before the run, so the set-event action finds it, and the test can then
    // read its state.
    const winsim::NamedEvent event = *winsim::NamedEvent::create("Global\\suite-ready");
    const RunResult result = run({"run-actions", "install", "suite-tool"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, "Starting install-actions for: suite-tool\n"
                                     "Finished actions for suite-tool\n"
                                     "Done\n");
    // A single line shows that the install action ran once, with its three arguments kept whole.
    EXPECT_EQ(programRuns(), QStringList{"[install][two words][ padded ]"});
    EXPECT_EQ(event.isSignalled(), true);
    // The debug-message action is checked in the log files, because it does not appear on standard
    // output.
    EXPECT_TRUE(logText().contains("install-action 'debug-message': \"Hello from the suite\""));
}

// Every installed package, the filters applied; failures are reported and
// the command still succeeds.
TEST_F(ActionCommands, RunActionsOverAllPackagesWithFilters)
{
    // brokenRuns says whether the suite-broken warning is expected, which is true whenever fail.sh
    // runs. In the third case only suite-broken's run-executable and the set-event actions are
    // chosen, so tool.sh never runs but fail.sh still fails.
    const struct {
        QStringList filters;
        QStringList runs;
        bool brokenRuns;
    } cases[] = {
        {.filters = {}, .runs = {"[uninstall][a  b]"}, .brokenRuns = true},
        {.filters = {"--skip-actions", "suite-broken:"}, .runs = {"[uninstall][a  b]"}, .brokenRuns = false},
        {.filters = {"--run-only-actions", "win-set-event,suite-broken:run-executable"}, .runs = {},
         .brokenRuns = true},
        {.filters = {"--run-only-actions", "run-executable", "--skip-actions", "suite-broken:"},
         .runs = {"[uninstall][a  b]"}, .brokenRuns = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.filters.join(" ").toStdString());
        // The log is removed before each case, so programRuns() counts only that case's runs.
        QFile::remove(installDir.filePath("tool.log"));
        // The filters come after --all-packages, and every case expects exit 0 even when fail.sh
        // fails.
        const RunResult result = run(QStringList{"run-actions", "uninstall", "--all-packages"} + each.filters);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(programRuns(), each.runs);
        EXPECT_TRUE(result.standardOutput.contains("Starting uninstall-actions for: suite-tool\n"));
        EXPECT_TRUE(result.standardOutput.contains("Starting uninstall-actions for: suite-broken\n"));
        EXPECT_EQ(result.standardOutput.contains("Warning: Errors while running actions for suite-broken\n"),
                  each.brokenRuns)
            << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.endsWith("Done\n"));
    }
}

// A name that no installed package has is told as such; a package whose
// actions fail is told as before. The command still succeeds.
TEST_F(ActionCommands, RunActionsReportsInJson)
{
    // The unknown name is listed first, and its error does not stop suite-broken from being tried;
    // the exit code stays 0.
    const RunResult result = run({"run-actions", "install", "unknown", "suite-broken"}, "json");
    EXPECT_EQ(result.exitCode, 0);
    const QVector<QJsonObject> messages = jsonMessages(result.standardOutput);
    const QVector<QJsonObject> expected{
        {{"method", "comment-pair"},
         {"data", QJsonObject{{"first", "Starting install-actions for"}, {"second", "unknown"}}}},
        jsonComment("Errors while running actions for unknown: it is not installed.", true),
        {{"method", "comment-pair"},
         {"data", QJsonObject{{"first", "Starting install-actions for"}, {"second", "suite-broken"}}}},
        jsonComment("Errors while running actions for suite-broken", true),
        jsonComment("Done"),
    };
    EXPECT_EQ(messages, expected) << result.standardOutput.toStdString();

    // The plain form gives the same unknown-package line with a "Warning: " prefix.
    const RunResult plain = run({"run-actions", "uninstall", "unknown"});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.standardOutput, "Starting uninstall-actions for: unknown\n"
                                    "Warning: Errors while running actions for unknown: it is not installed.\n"
                                    "Done\n");
}

TEST_F(ActionCommands, RunActionsNeedsARegistry)
{
    // Without the registry file the command fails with exit 1 before any action runs, so tool.log
    // stays absent.
    QFile::remove(installDir.filePath("zentor.registry"));
    const RunResult result = run({"run-actions", "install", "suite-tool"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Registry is not available\nWarning: \"" + installDir.path()
                                         + "\" holds no registry: it is no installation. Name the installation with "
                                           "--installdir, or make one with init.\n");
    EXPECT_TRUE(programRuns().isEmpty());
}

// The four answers of check, in each front end's form; the full repair
// that no registry calls for comes after why there is none.
TEST_F(ActionCommands, CheckAnswersItsRepairMode)
{
    const QString noRegistry = "\"" + installDir.path()
                               + "\" holds no registry: it is no installation. Name the installation with "
                                 "--installdir, or make one with init.";
    // Builds the expected plain text. For example, mode "Light" with {"suite-tool"} gives
    // "RepairMode: Light\nThere are 1 value(s) for Packages:\n- suite-tool\n".
    const auto plain = [](const QString& mode, const QStringList& packages, bool listed) {
        QString text = "RepairMode: " + mode + "\n";
        if (listed) {
            text += QStringLiteral("There are %1 value(s) for Packages:\n").arg(packages.size());
            for (const QString& package : packages)
                text += "- " + package + "\n";
        }
        return text;
    };
    // Cases run in order and no prepare step is undone: the regular case still has check-fails,
    // and the full case has neither fail.sh nor the registry.
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString mode;
        QStringList packages;
        QString warning = {};
    } cases[] = {
        {.name = "none", .prepare = [] {}, .mode = "None", .packages = {}},
        {.name = "light", .prepare = [this] { QFile(installDir.filePath("check-fails")).open(QIODevice::WriteOnly); },
         .mode = "Light", .packages = {"suite-tool"}},
        {.name = "regular", .prepare = [this] { QFile::remove(installDir.filePath("bin/fail.sh")); },
         .mode = "Regular", .packages = {"suite-broken"}},
        {.name = "full", .prepare = [this] { QFile::remove(installDir.filePath("zentor.registry")); }, .mode = "Full",
         .packages = {}, .warning = noRegistry},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.prepare();
        // plain and ansi differ only in the warning prefix: ansi wraps "Warning: " in escape codes
        // that set and then reset the colour.
        for (const QString format : {"plain", "ansi"}) {
            const RunResult result = run({"check"}, format);
            EXPECT_EQ(result.exitCode, 0);
            // The warning line, when there is one, comes before the RepairMode line.
            const QString warned = each.warning.isEmpty() ? QString()
                : format == "plain"                        ? "Warning: " + each.warning + "\n"
                                                           : "\x1b[93mWarning: \x1b[0m" + each.warning + "\n";
            EXPECT_EQ(result.standardOutput, warned + plain(each.mode, each.packages, each.mode != "None"))
                << format.toStdString();
        }
        const RunResult result = run({"check"}, "json");
        EXPECT_EQ(result.exitCode, 0);
        QVector<QJsonObject> expected;
        if (!each.warning.isEmpty())
            expected.append(jsonComment(each.warning, true));
        expected.append(
            {{"method", "comment-pair"}, {"data", QJsonObject{{"first", "RepairMode"}, {"second", each.mode}}}});
        // Both text and json list Packages only when the mode is not None, and the json list may
        // be empty (the full case).
        if (each.mode != "None")
            expected.append({{"method", "comment-pair-stringlist"},
                             {"data", QJsonObject{{"first", "Packages"},
                                                  {"second", QJsonArray::fromStringList(each.packages)}}}});
        EXPECT_EQ(jsonMessages(result.standardOutput), expected) << result.standardOutput.toStdString();
    }
}

} // namespace
} // namespace zentor::support

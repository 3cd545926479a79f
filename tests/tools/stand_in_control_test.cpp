#include "winsim/service_store.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "stand_in_tools.h"
#include "winsim/stand_in_control.h"
#include "winsim/store_file.h"
#include "winsim/system_tool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor::winsim;
using zentor::support::runStandIn;
using zentor::support::setStandInRules;
using zentor::support::standInCallArguments;
using zentor::support::standInCalls;
using zentor::support::ToolRun;

namespace {

constexpr auto sc = SystemTool::ServiceControl;

// Builds the sc create call used to add a service. The program path is wrapped in double quotes
// and passed as one argument, so a root path with spaces still stays a single value.
QStringList createArguments(const QString& name, const QString& program)
{
    return {"create", name, "type=", "own", "start=", "demand", "binpath=", '"' + program + '"'};
}

// Each test gets a fresh system root and an empty file at service.exe, so the binpath given to
// create names a file that exists.
class StandIn : public ::testing::Test {
protected:
    StandIn()
    {
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Declared before program on purpose: members are built in declaration order, so root already
    // exists when program's initializer calls root.path().
    ScopedSystemRoot root;
    const QString program = root.path() + "/service.exe";
};

} // namespace

// For each tool the test checks four things: its name, that the name plus ".exe" maps back to it,
// that its path is in the application directory, and that the file there is executable.
TEST(SystemTool, LiesBesideTheRunningProgramUnderItsWindowsName)
{
    const struct {
        SystemTool tool;
        const char* name;
    } cases[] = {
        {.tool = SystemTool::ServiceControl, .name = "sc"},
        {.tool = SystemTool::NetCommand, .name = "net"},
        {.tool = SystemTool::DriverInstaller, .name = "mebroskan_64"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(systemToolName(test.tool), test.name);
        EXPECT_EQ(systemToolFromFileName(QString(test.name) + ".exe"), test.tool);
        const QString path = systemToolPath(test.tool);
        EXPECT_EQ(path, QCoreApplication::applicationDirPath() + "/" + test.name + ".exe");
        EXPECT_TRUE(QFileInfo(path).isExecutable()) << path.toStdString();
    }
    // Only the exact lower-case name with ".exe" is recognised. A bare name, upper case, another
    // extension, the driver tool's name without ".exe" and the empty string all give no tool.
    for (const char* other : {"sc", "SC.EXE", "net.com", "mebroskan_64", ""})
        EXPECT_FALSE(systemToolFromFileName(other).has_value()) << other;
}

// The cases show the rule. 1060 becomes 1060 − 4·256 = 36, and 3010 becomes 3010 − 11·256 = 194.
// Codes 256 and 0x10000 have a zero low byte, and −1 is negative, so all three become 255 and a
// failure can never read as status 0.
TEST(SystemTool, ExitStatusCarriesTheCodeNeverAsSuccess)
{
    const struct {
        int windowsCode;
        int status;
    } cases[] = {
        {.windowsCode = 0, .status = 0},
        {.windowsCode = 2, .status = 2},
        {.windowsCode = 123, .status = 123},
        {.windowsCode = 1060, .status = 36},
        {.windowsCode = 3010, .status = 194},
        {.windowsCode = 256, .status = 255},
        {.windowsCode = 0x10000, .status = 255},
        {.windowsCode = -1, .status = 255},
    };
    for (const auto& test : cases)
        EXPECT_EQ(processExitStatus(test.windowsCode), test.status) << test.windowsCode;
}

// The odd arguments cover an empty string, inner and outer spaces, quotes, non-ASCII text, shell
// separators and a lone dash. Each must be logged unchanged, in call order across tools, and a
// call with no arguments is logged too.
TEST_F(StandIn, LogsEveryCallWithItsArgumentsExactly)
{
    const QStringList odd{"sdset", "", " spaced  out ", "\"quoted\"", QString::fromUtf8("Grüße ☃"), "a;b&c|d", "-"};
    runStandIn(sc, {"query", "Svc"});
    runStandIn(SystemTool::NetCommand, {"stop", "Svc"});
    runStandIn(sc, odd);
    runStandIn(SystemTool::DriverInstaller, {});
    const std::vector<StandInCall> expected{
        {"sc", {"query", "Svc"}},
        {"net", {"stop", "Svc"}},
        {"sc", odd},
        {"mebroskan_64", {}},
    };
    EXPECT_EQ(standInCalls(), expected);
    // standInCallArguments keeps only the named tool's calls, in the order they were made.
    EXPECT_EQ(standInCallArguments("sc"), (std::vector<QStringList>{{"query", "Svc"}, odd}));
}

TEST_F(StandIn, RulesTakeOverChosenCalls)
{
    // As the steps below show, each rule holds a tool, leading arguments to match, which matching
    // call it takes (counting from 1, or 0 for every call), a Windows exit code, a crash flag and
    // output lines. When two rules match, the earlier one wins.
    setStandInRules({
        {"sc", {"start", "Svc"}, 2, 5, false, {}},
        {"sc", {"query"}, 0, 1060, false, {"[SC] forced"}},
        {"sc", {"query"}, 0, 87, false, {}}, // never reached: the rule before wins
        {"net", {"stop"}, 1, 0, false, {"The Svc service was stopped successfully."}},
        {"sc", {"sdshow", "Svc"}, 0, 0, false, {"", "not a descriptor"}},
    });
    // Every rule is stored, including the one the rule before it shadows.
    ASSERT_EQ(zentor::winsim::readStandInRules()->size(), 5u);
    ASSERT_EQ(runStandIn(sc, createArguments("Svc", program)).exitCode, 0);

    const struct {
        SystemTool tool;
        QStringList arguments;
        int windowsExitCode;
        QString output;
    } steps[] = {
        // the first start is the tool's own
        {.tool = sc, .arguments = {"start", "Svc"}, .windowsExitCode = 0, .output = ""},
        {.tool = SystemTool::NetCommand, .arguments = {"stop", "Svc"}, .windowsExitCode = 0,
         .output = "The Svc service was stopped successfully.\n"}, // the rule's
        // the second start is the rule's
        {.tool = sc, .arguments = {"start", "Svc"}, .windowsExitCode = 5, .output = ""},
        // the third is the tool's own: the rule's stop stopped nothing
        {.tool = sc, .arguments = {"start", "Svc"}, .windowsExitCode = 1056, .output = ""},
        {.tool = SystemTool::NetCommand, .arguments = {"stop", "Svc"}, .windowsExitCode = 0,
         .output = "The Svc service is stopping.\n"}, // the tool's own
        {.tool = sc, .arguments = {"query", "Svc"}, .windowsExitCode = 1060, .output = "[SC] forced\n"},
        {.tool = sc, .arguments = {"query", "Other"}, .windowsExitCode = 1060, .output = "[SC] forced\n"},
        {.tool = sc, .arguments = {"sdshow", "Svc"}, .windowsExitCode = 0, .output = "\nnot a descriptor\n"},
        // leading arguments compare whole
        {.tool = sc, .arguments = {"sdshow", "Svcs"}, .windowsExitCode = 1060, .output = ""},
    };
    // The query for "Other" is forced as well, because the query rule matches on its leading
    // argument alone. The sdshow output begins with an empty line, because every output line,
    // empty or not, ends with a newline.
    for (const auto& step : steps) {
        const ToolRun run = runStandIn(step.tool, step.arguments);
        // The expected codes are Windows codes, so they pass through the same folding as the
        // tool's status before comparing.
        EXPECT_EQ(run.exitCode, processExitStatus(step.windowsExitCode)) << step.arguments.join(' ').toStdString();
        // An empty expected output means the output is not checked, and startsWith lets the tool
        // write more after the expected text.
        if (!step.output.isEmpty()) {
            EXPECT_TRUE(run.output.startsWith(step.output)) << step.arguments.join(' ').toStdString() << "\n"
                                                            << run.output.toStdString();
        }
    }
    // Only the tool's own net stop changed the store. The rule's stop left the service as the
    // first start had set it, so it ends Stopped.
    EXPECT_EQ(queryService("Svc")->state, ServiceState::Stopped);
    EXPECT_EQ(standInCalls().size(), 10u);
}

// A crash rule still prints its lines before the crash, and the call is still logged.
TEST_F(StandIn, ARuleCanCrashACallThatIsStillLogged)
{
    setStandInRules({{"mebroskan_64", {"install"}, 0, 0, true, {"about to fail"}}});
    QTemporaryDir package;
    QFile inf(package.filePath("d.inf"));
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
    inf.write("[Version]\n");
    inf.close();
    const QStringList arguments{"install", "-rescan", "-force", "-install-win32-services",
                                "-install-kernel-services", "-register-dlls",
                                "-reboot-required-event=zentor_{6f1f3c9e-2b1a-4c4e-9d0b-2c1b9e0f7a11}",
                                "-found-device-event=zentor_{0b5e4c2d-8f7a-4e3b-a1c9-5d6e7f8a9b0c}", inf.fileName()};
    const ToolRun run = runStandIn(SystemTool::DriverInstaller, arguments);
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.output, "about to fail\n");
    EXPECT_EQ(standInCallArguments("mebroskan_64"), std::vector<QStringList>{arguments});
    // No drivers folder under the root shows the install itself never ran.
    EXPECT_FALSE(QFile::exists(root.path() + "/drivers"));

    // Setting an empty rule list deletes the rules file rather than writing an empty one, and the
    // next call then runs normally.
    setStandInRules({});
    EXPECT_FALSE(QFile::exists(root.path() + "/stand-in/rules.json"));
    EXPECT_FALSE(runStandIn(SystemTool::DriverInstaller, arguments).crashed);
}

// A write of the rules that a kill cut short leaves its temporary beside the
// file; the next write of the rules removes it, and a user's copy stays.
TEST_F(StandIn, WritingTheRulesRemovesWhatAKilledWriteOfThemLeft)
{
    // Two files are planted beside the rules. One matches the hidden name a cut-short write
    // leaves, and the other only starts with "rules.json". After the write, the listing includes
    // hidden files and is sorted, so it must hold exactly the new rules and the backup.
    const QDir folder(root.path() + "/stand-in");
    ASSERT_TRUE(folder.mkpath("."));
    for (const char* name : {".rules.json.zentor-unfinished-AbCd12", "rules.json.backup"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    setStandInRules({{"sc", {"query"}, 0, 1060, false, {}}});
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"rules.json", "rules.json.backup"}));
    EXPECT_EQ(zentor::winsim::readStandInRules()->size(), 1u);
}

TEST_F(StandIn, AMalformedRulesFileFailsTheCallLoudly)
{
    // Giving "arguments" as a string instead of a list makes the rule malformed. The call then
    // fails with status 1 and a message that ends in a newline.
    QDir().mkpath(root.path() + "/stand-in");
    QFile rules(root.path() + "/stand-in/rules.json");
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write(R"([{"tool": "sc", "arguments": "query"}])");
    rules.close();
    const ToolRun run = runStandIn(sc, {"query", "Svc"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("Malformed rule")) << run.output.toStdString();
    EXPECT_TRUE(run.output.endsWith('\n'));
}

// Forty sc processes, two per index, are started before any is awaited, so they write the log and
// the service store at the same time. Each creates its own service.
TEST_F(StandIn, TwoWritersAtOnceLoseNothing)
{
    constexpr int perWriter = 20;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < perWriter; ++i) {
        for (const char* writer : {"a", "b"}) {
            auto process = std::make_unique<QProcess>();
            process->start(systemToolPath(sc), createArguments(writer + QString::number(i), program));
            processes.push_back(std::move(process));
        }
    }
    for (auto& process : processes) {
        // Each process gets up to 60 seconds, and its output is printed when it fails.
        ASSERT_TRUE(process->waitForFinished(60'000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAll().toStdString();
    }
    // Exactly one log entry per process shows that no concurrent append was lost or doubled.
    EXPECT_EQ(standInCalls().size(), std::size_t(2 * perWriter));
    for (int i = 0; i < perWriter; ++i) {
        EXPECT_TRUE(queryService("a" + QString::number(i)).has_value()) << i;
        EXPECT_TRUE(queryService("b" + QString::number(i)).has_value()) << i;
    }
    // Nothing half-written is left behind; the store's lock file stays.
    QStringList leftovers = QDir(root.path() + "/services").entryList(QDir::Files | QDir::Hidden);
    // removeAll returns how many lock files were present, and it must be exactly one. After that,
    // every remaining file's name must contain ".service".
    EXPECT_EQ(leftovers.removeAll(storeLockName()), 1);
    EXPECT_EQ(leftovers.filter(".service").size(), leftovers.size());
}

TEST_F(StandIn, ProgramsOfTheSameNameOnPathNeverRun)
{
    QTemporaryDir fakes;
    const QString marker = fakes.filePath("ran");
    for (const char* name : {"sc", "net", "sc.exe", "net.exe", "mebroskan_64.exe"}) {
        QFile fake(fakes.filePath(name));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\necho fake > '" + marker.toUtf8() + "'\n");
        fake.close();
        fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", fakes.path() + ":" + environment.value("PATH"));
    EXPECT_EQ(runStandIn(sc, {"query", "Svc"}, environment).exitCode, processExitStatus(1060));
    EXPECT_EQ(runStandIn(SystemTool::NetCommand, {"stop", "Svc"}, environment).exitCode, 2);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(standInCalls().size(), 2u);
}

TEST_F(StandIn, NeverReadsItsInput)
{
    // Standard input stays open and empty: a tool that read it would wait forever.
    QProcess process;
    // QProcess gives the child a pipe for standard input, and it is never written or closed here.
    process.start(systemToolPath(sc), {"query", "Svc"});
    ASSERT_TRUE(process.waitForFinished(60'000));
    EXPECT_EQ(process.exitCode(), processExitStatus(1060));
}

TEST_F(StandIn, RefusesToPlayAnUnknownTool)
{
    QTemporaryDir folder;
    const QString other = folder.filePath("regedit.exe");
    ASSERT_TRUE(QFile::link(systemToolPath(sc), other));
    QProcess process;
    // Channels are merged, so readAll sees the refusal whichever stream it is written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(other, {"query", "Svc"});
    ASSERT_TRUE(process.waitForFinished(60'000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAll(), "The stand-in does not play a tool named regedit.exe\n");
    EXPECT_TRUE(standInCalls().empty());
}

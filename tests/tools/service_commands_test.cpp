#include "winsim/service_store.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "stand_in_tools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zentor::winsim;
using zentor::support::runStandIn;
using zentor::support::ToolRun;

namespace {

constexpr auto sc = SystemTool::ServiceControl;
constexpr auto net = SystemTool::NetCommand;

// A step of a scenario: a tool's command line, the Windows exit code it must
// end with and a text its output must hold.
struct Step {
    SystemTool tool;
    QStringList arguments;
    int windowsExitCode;
    // An empty text is contained in any output, so a step without one checks only the exit code.
    QString output = {};
};

class ServiceCommands : public ::testing::Test {
protected:
    ServiceCommands()
    {
        // Creates an empty program file so services pointing at it have a binary; the "Gone"
        // service points elsewhere and cannot start.
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QStringList createArguments(const QString& name, const QString& start, const QString& binaryPath) const
    {
        // sc takes each option as a word ending in '=' followed by its value as a separate word;
        // the path is quoted because the program's name contains a space.
        return {"create", name, "type=", "own", "start=", start, "binpath=", '"' + binaryPath + '"'};
    }

    void runSteps(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            const QString line = systemToolName(step.tool) + ' ' + step.arguments.join(' ');
            const ToolRun run = runStandIn(step.tool, step.arguments);
            EXPECT_FALSE(run.crashed) << line.toStdString();
            EXPECT_EQ(run.exitCode, processExitStatus(step.windowsExitCode))
                << line.toStdString() << "\n" << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(step.output)) << line.toStdString() << "\n" << run.output.toStdString();
            // An output may be empty, but any text must end with a newline.
            EXPECT_TRUE(run.output.isEmpty() || run.output.endsWith('\n')) << line.toStdString();
        }
    }

    ScopedSystemRoot root;
    const QString program = root.path() + "/service program.exe";
};

} // namespace

// Case is ignored in lookups: creating "SVC" after "Svc" gives 1073, and sc reports the name as
// created while net echoes the name as typed. After the delete, net says the name is invalid and
// exits with 2.
TEST_F(ServiceCommands, RunAServiceThroughItsLife)
{
    runSteps({
        {sc, {"query", "Svc"}, 1060, "FAILED 1060"},
        {sc, createArguments("Svc", "demand", program) + QStringList{"displayname=", "The Service"}, 0,
         "[SC] CreateService SUCCESS"},
        {sc, createArguments("SVC", "auto", program), 1073, "FAILED 1073"},
        {sc, {"query", "svc"}, 0, "STATE              : 1  STOPPED"},
        {net, {"stop", "svc"}, 2, "The svc service is not started."},
        {sc, {"start", "sVc"}, 0, "SERVICE_NAME: Svc"},
        {sc, {"query", "Svc"}, 0, "4  RUNNING"},
        {sc, {"start", "Svc"}, 1056, "FAILED 1056"},
        {net, {"stop", "SVC"}, 0, "The SVC service was stopped successfully."},
        {sc, {"delete", "svc"}, 0, "[SC] DeleteService SUCCESS"},
        {sc, {"delete", "svc"}, 1060, "FAILED 1060"},
        {sc, {"start", "svc"}, 1060, "FAILED 1060"},
        {net, {"stop", "svc"}, 2, "The service name is invalid."},
    });
    EXPECT_TRUE(QDir(root.path() + "/services").entryList(QDir::Files).isEmpty());
}

TEST_F(ServiceCommands, KeepTheRecordAsCreated)
{
    runSteps({{sc,
               {"create", "Agent", "type=", "own", "start=", "delayed-auto", "binpath=", '"' + program + "\" -k",
                "displayname=", "Suite Agent", "depend=", "RpcSs/Tcpip"},
               0}});
    // The record is looked up in upper case and still found, with its name kept as "Agent".
    const auto record = queryService("AGENT");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->definition.name, "Agent");
    EXPECT_EQ(record->definition.displayName, "Suite Agent");
    EXPECT_EQ(record->definition.binaryPath, '"' + program + "\" -k");
    EXPECT_EQ(record->definition.startType, ServiceStartType::DelayedAuto);
    // The depend= value is split on '/'.
    EXPECT_EQ(record->definition.dependencies, (QStringList{"RpcSs", "Tcpip"}));
    EXPECT_EQ(record->state, ServiceState::Stopped);
    EXPECT_EQ(record->securityDescriptor, defaultServiceSecurityDescriptor());

    // An empty depend= value gives no dependencies, and with no displayname= the display name is
    // the service name.
    runSteps({{sc, createArguments("Plain", "demand", program) + QStringList{"depend=", ""}, 0}});
    EXPECT_TRUE(queryService("Plain")->definition.dependencies.isEmpty());
    EXPECT_EQ(queryService("Plain")->definition.displayName, "Plain");
}

TEST_F(ServiceCommands, RefuseToStartWhatCannotRun)
{
    // A disabled service gives 1058 and a missing binary 2. "Needy" gives 1075 until both
    // dependencies exist, found by name in any case, and then starts while they stay created but
    // stopped.
    runSteps({
        {sc, createArguments("Off", "disabled", program), 0},
        {sc, {"start", "Off"}, 1058, "FAILED 1058"},
        {sc, createArguments("Gone", "demand", root.path() + "/missing.exe"), 0},
        {sc, {"start", "Gone"}, 2, "FAILED 2"},
        {sc, createArguments("Needy", "auto", program) + QStringList{"depend=", "First/Second"}, 0},
        {sc, {"start", "Needy"}, 1075, "FAILED 1075"},
        {sc, createArguments("first", "demand", program), 0},
        {sc, {"start", "Needy"}, 1075},
        {sc, createArguments("SECOND", "demand", program), 0},
        {sc, {"start", "Needy"}, 0},
    });
    EXPECT_EQ(queryService("Off")->state, ServiceState::Stopped);
    EXPECT_EQ(queryService("Gone")->state, ServiceState::Stopped);
    EXPECT_EQ(queryService("Needy")->state, ServiceState::Running);
}

TEST_F(ServiceCommands, RefuseNamesThatCannotNameAService)
{
    // 257 characters is refused while the 256-character name below is accepted.
    const QString tooLong(257, 'x');
    runSteps({
        {sc, {"query", ""}, 123, "FAILED 123"},
        {sc, {"query", "a/b"}, 123},
        {sc, {"query", "a\\b"}, 123},
        {sc, {"query", tooLong}, 123},
        {sc, createArguments("a/b", "demand", program), 123},
        {sc, createArguments("", "demand", program), 123},
        {sc, {"start", "\\"}, 123},
        {sc, {"delete", "/"}, 123},
        {sc, {"sdshow", ""}, 123},
        {net, {"stop", ""}, 2, "The service name is invalid."},
        // Names that would be paths elsewhere are plain names here.
        {sc, createArguments("..", "demand", program), 0},
        {sc, createArguments(".", "demand", program), 0},
        {sc, createArguments(QString(256, 'y'), "demand", program), 0},
        {sc, {"query", ".."}, 0},
    });
    const QStringList files = QDir(root.path() + "/services").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(files.size(), 3);
    for (const QString& file : files)
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\\.service$").match(file).hasMatch()) << file.toStdString();
}

TEST_F(ServiceCommands, ParseCreateOptionsStrictly)
{
    const QString binary = '"' + program + '"';
    // Each list must give 1639 with the usage text: a value glued to "binpath=", a missing
    // binpath, a type other than own, an unknown start, a repeated or unknown option, an option
    // with no value, too few or too many words, an unhandled command, or nothing.
    const QStringList malformed[] = {
        {"create", "S", "binpath=" + binary},
        {"create", "S", "type=", "own", "start=", "auto"},
        {"create", "S", "binpath=", binary, "type=", "share"},
        {"create", "S", "binpath=", binary, "start=", "sometimes"},
        {"create", "S", "binpath=", binary, "binpath=", binary},
        {"create", "S", "binpath=", binary, "obj=", "LocalSystem"},
        {"create", "S", "binpath=", binary, "displayname="},
        {"create", "S", "binpath", binary},
        {"create", "S"},
        {"create"},
        {"query"},
        {"query", "S", "extra"},
        {"sdset", "S"},
        {"config", "S", "start=", "auto"},
        {},
    };
    for (const QStringList& arguments : malformed)
        runSteps({{sc, arguments, 1639, "USAGE:"}});
    runSteps({
        {sc, {"create", "S", "binpath=", ""}, 87, "FAILED 87"},
        {net, {"start", "S"}, 1, "NET STOP"},
        {net, {"stop"}, 1},
        // sc reads its words without regard to case.
        {sc, {"CREATE", "S", "BinPath=", binary, "Start=", "AUTO", "TYPE=", "Own"}, 0},
    });
    EXPECT_EQ(queryService("S")->definition.startType, ServiceStartType::Auto);
}

TEST_F(ServiceCommands, ShowAndSetTheSecurityDescriptor)
{
    runSteps({{sc, createArguments("Svc", "demand", program), 0}});
    ToolRun shown = runStandIn(sc, {"sdshow", "svc"});
    EXPECT_EQ(shown.exitCode, 0);
    // sdshow prints the descriptor between two newlines.
    EXPECT_EQ(shown.output, '\n' + defaultServiceSecurityDescriptor() + '\n');

    const QString edited = "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;RPWP;;;AU)S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)";
    runSteps({
        {sc, {"sdset", "SVC", edited}, 0, "[SC] SetServiceObjectSecurity SUCCESS"},
        {sc, {"sdset", "Svc", "D:(A;;RPWP;;AU)"}, 1336, "FAILED 1336"},
        {sc, {"sdset", "Svc", "garbage"}, 87},
        {sc, {"sdset", "Other", edited}, 1060},
    });
    shown = runStandIn(sc, {"sdshow", "Svc"});
    EXPECT_EQ(shown.output, '\n' + edited + '\n');
}

TEST_F(ServiceCommands, FailOnAnUnreadableRecord)
{
    runSteps({{sc, createArguments("Svc", "demand", program), 0}});
    const QDir services(root.path() + "/services");
    const QStringList files = services.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile record(services.filePath(files.front()));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The one record file is overwritten with text that cannot be read back, so each later command
    // that reads it ends with 1392.
    record.write("{ broken");
    record.close();
    runSteps({
        {sc, {"query", "Svc"}, 1392, "FAILED 1392"},
        {sc, createArguments("Svc", "demand", program), 1392},
        {sc, {"start", "Svc"}, 1392},
        {net, {"stop", "Svc"}, 2, "System error 1392 has occurred."},
    });
}

// Twelve sc processes create the same name at once with different display names; exactly one may
// succeed, the rest must report that the service exists, and one record file remains.
TEST_F(ServiceCommands, ConcurrentCreationsOfOneNameLeaveOneService)
{
    constexpr int runs = 12;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < runs; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(systemToolPath(sc),
                       createArguments("Racer", "demand", program) + QStringList{"displayname=", QString::number(i)});
        processes.push_back(std::move(process));
    }
    int created = 0;
    for (auto& process : processes) {
        // Each process gets up to 60 s; a timeout or crash stops the test.
        ASSERT_TRUE(process->waitForFinished(60'000));
        ASSERT_EQ(process->exitStatus(), QProcess::NormalExit);
        if (process->exitCode() == 0)
            ++created;
        else
            EXPECT_EQ(process->exitCode(), processExitStatus(ServiceError::Exists));
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(QDir(root.path() + "/services").entryList(QDir::Files).size(), 1);
}

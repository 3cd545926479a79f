#include "act/win/service_actions.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "script_dir.h"
#include "stand_in_tools.h"
#include "winsim/service_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::act {
namespace {

using winsim::StandInRule;
using support::setStandInRules;
using support::standInCalls;
using types::ServicePermission;
using types::ServiceStartup;
using types::WinServiceAction;

// The Windows default for a new service, with the DACL and its S: part apart.
const QString defaultDacl = "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                            "(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";
// The full default descriptor is defaultDacl + defaultSacl; a granted entry is expected between
// the two.
const QString defaultSacl = "S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)";

// Each call of the service programs, as "sc query Svc".
QStringList callLines()
{
    QStringList lines;
    // Joins the tool and its arguments with spaces, so an argument containing a space cannot be
    // told apart here; exact arguments are checked through standInCallArguments.
    for (const winsim::StandInCall& call : standInCalls())
        lines << (QStringList{call.tool} + call.arguments).join(' ');
    return lines;
}

// The executors' warnings, without the program runner's own.
QStringList executorWarnings(const MessageCapture& messages)
{
    // Filters by logging category, so warnings from the program runner itself are left out of the
    // comparison.
    return messages.texts(QtWarningMsg, "zentor.act.win") + messages.texts(QtWarningMsg, "zentor.step.act");
}

class ServiceActions : public ::testing::Test {
protected:
    ServiceActions()
    {
        // Creates the program as an empty file, so it exists before the actions run.
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    WinServiceAction action(ServiceStartup startup, QList<ServicePermission> permissions = {}) const
    {
        // Fields in order: program, service name, display name, description, startup, dependencies
        // and permissions.
        return {program, "Svc", "", "A description", startup, {}, permissions};
    }

    // The create command as the executor sends it for the program.
    QString createLine(const QString& start, const QString& tail = {}) const
    {
        // The binpath is quoted because the program path contains a space; tail carries any
        // display name and dependency switches.
        return "sc create Svc type= own start= " + start + " binpath= \"" + program + "\"" + tail;
    }

public:
    // Public so the prepare lambdas in the case table, which receive the fixture by reference, can
    // call it. The name is given in lower case while actions use "Svc", relying on the
    // case-insensitive lookup shown in ExistenceIsTheCheck.
    void createExisting() const
    {
        ASSERT_TRUE(winsim::createService({"svc", "", '"' + program + '"', winsim::ServiceStartType::Demand, {}}));
        // Left running, so an install over it has to stop it first.
        ASSERT_TRUE(winsim::startService("svc"));
    }

protected:
    ScopedSystemRoot root;
    QTemporaryDir package;
    // Initialised from package, so package has to be declared above it.
    const QString program = package.filePath("suite service.exe");
};

// An install, case by case: the commands sent, the service left behind, the
// result and the warning that explains a failure.
TEST_F(ServiceActions, InstallCreatesStartsAndGrantsAsTheActionSays)
{
    const struct {
        const char* name;
        WinServiceAction action;
        std::function<void(ServiceActions&)> prepare;
        std::vector<StandInRule> rules;
        QStringList calls;
        ActionResult result;
        std::optional<winsim::ServiceState> state;
        QString securityDescriptor;
        QString warning;
    } cases[] = {
        {.name = "new, manual", .action = action(ServiceStartup::Manual), .prepare = {}, .rules = {},
         .calls = {"sc query Svc", createLine("demand")}, .result = {true, false},
         .state = winsim::ServiceState::Stopped, .securityDescriptor = defaultDacl + defaultSacl, .warning = ""},
        {.name = "new, automatic", .action = action(ServiceStartup::Auto), .prepare = {}, .rules = {},
         .calls = {"sc query Svc", createLine("auto"), "sc start Svc"}, .result = {true, false},
         .state = winsim::ServiceState::Running, .securityDescriptor = defaultDacl + defaultSacl, .warning = ""},
        {.name = "new, delayed: not started now", .action = action(ServiceStartup::Delayed), .prepare = {},
         .rules = {}, .calls = {"sc query Svc", createLine("delayed-auto")}, .result = {true, false},
         .state = winsim::ServiceState::Stopped, .securityDescriptor = defaultDacl + defaultSacl, .warning = ""},
        {.name = "existing: stopped, deleted and made again", .action = action(ServiceStartup::Disabled),
         .prepare = [](ServiceActions& test) { test.createExisting(); }, .rules = {},
         .calls = {"sc query Svc", "net stop Svc", "sc delete Svc", createLine("disabled")}, .result = {true, false},
         .state = winsim::ServiceState::Stopped, .securityDescriptor = defaultDacl + defaultSacl, .warning = ""},
        {.name = "existing, deletion fails: stopped, not deleted", .action = action(ServiceStartup::Manual),
         .prepare = [](ServiceActions& test) { test.createExisting(); },
         .rules = {{"sc", {"delete"}, 0, 5, false, {"[SC] failed"}}},
         .calls = {"sc query Svc", "net stop Svc", "sc delete Svc"}, .result = {false, false},
         .state = winsim::ServiceState::Stopped, .securityDescriptor = defaultDacl + defaultSacl,
         .warning = "Failed to remove existing instance of the service \"Svc\""},
        {.name = "creation fails", .action = action(ServiceStartup::Auto), .prepare = {},
         .rules = {{"sc", {"create"}, 0, 1639, false, {"[SC] bad"}}}, .calls = {"sc query Svc", createLine("auto")},
         .result = {false, false}, .state = std::nullopt, .securityDescriptor = "",
         .warning = "An error happened during the registration of service"},
        {.name = "start fails: the service stays", .action = action(ServiceStartup::Auto), .prepare = {},
         .rules = {{"sc", {"start"}, 0, 1058, false, {"[SC] disabled"}}},
         .calls = {"sc query Svc", createLine("auto"), "sc start Svc"}, .result = {false, false},
         .state = winsim::ServiceState::Stopped, .securityDescriptor = defaultDacl + defaultSacl,
         .warning = "Failed to start service \"Svc\""},
        {.name = "startable and stoppable",
         .action = action(ServiceStartup::Manual, {ServicePermission::UserStartable,
                                                    ServicePermission::UserStoppable}),
         .prepare = {},
         .rules = {},
         .calls = {"sc query Svc", createLine("demand"), "sc sdshow Svc",
                   "sc sdset Svc " + defaultDacl + "(A;;RPWP;;;AU)" + defaultSacl},
         .result = {true, false},
         .state = winsim::ServiceState::Stopped,
         .securityDescriptor = defaultDacl + "(A;;RPWP;;;AU)" + defaultSacl,
         .warning = ""},
        {.name = "unparsable sdshow", .action = action(ServiceStartup::Manual, {ServicePermission::UserQueryable}),
         .prepare = {}, .rules = {{"sc", {"sdshow"}, 0, 0, false, {"", "not a descriptor"}}},
         .calls = {"sc query Svc", createLine("demand"), "sc sdshow Svc"}, .result = {false, false},
         .state = winsim::ServiceState::Stopped, .securityDescriptor = defaultDacl + defaultSacl,
         .warning = "Failed to add new permissions for service \"Svc\""},
        {.name = "sdset fails",
         .action = action(ServiceStartup::Manual, {ServicePermission::UserQueryable}),
         .prepare = {},
         .rules = {{"sc", {"sdset"}, 0, 5, false, {"[SC] denied"}}},
         .calls = {"sc query Svc", createLine("demand"), "sc sdshow Svc",
                   "sc sdset Svc " + defaultDacl + "(A;;LC;;;AU)" + defaultSacl},
         .result = {false, false},
         .state = winsim::ServiceState::Stopped,
         .securityDescriptor = defaultDacl + defaultSacl,
         .warning = "An error happened while setting permissions for service \"Svc\""},
        {.name = "display name and two dependencies",
         .action = {program, "Svc", "The Suite Service", "", ServiceStartup::Manual, {"RpcSs", "Audio Service"}, {}},
         .prepare = {},
         .rules = {},
         .calls =
             {"sc query Svc", createLine("demand", " displayname= The Suite Service depend= RpcSs/Audio Service")},
         .result = {true, false},
         .state = winsim::ServiceState::Stopped,
         .securityDescriptor = defaultDacl + defaultSacl,
         .warning = ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh system root per case, so a service made by an earlier case does not make this
        // one find an existing service.
        const ScopedSystemRoot caseRoot;
        if (each.prepare)
            each.prepare(*this);
        setStandInRules(each.rules);
        const MessageCapture messages;

        EXPECT_EQ(installService(each.action), each.result);

        EXPECT_EQ(callLines(), each.calls);
        const auto record = winsim::queryService("Svc");
        // Presence is compared first, and state and descriptor only when both sides have a
        // service.
        EXPECT_EQ(record.has_value(), each.state.has_value());
        if (record && each.state) {
            EXPECT_EQ(record->state, *each.state);
            EXPECT_EQ(record->securityDescriptor, each.securityDescriptor);
        }
        if (!each.warning.isEmpty()) {
            EXPECT_TRUE(messages.contains(QtWarningMsg, each.warning)) << messages.texts().join('\n').toStdString();
        } else {
            // A case with no expected warning must produce no warning from the executors at all.
            EXPECT_EQ(executorWarnings(messages), QStringList{});
        }
    }
}

TEST_F(ServiceActions, CreationSendsEachItemAsOneArgument)
{
    // A service action loaded from the registry without dependencies holds one
    // empty name: "depend=" goes with an empty argument, which sc reads as none.
    const WinServiceAction loaded{program, "Svc", "", "Never sent", ServiceStartup::Manual, {""}, {}};
    EXPECT_EQ(installService(loaded), (ActionResult{true, false}));
    const std::vector<QStringList> creates = support::standInCallArguments("sc");
    // Two sc calls, the query and the create.
    ASSERT_EQ(creates.size(), 2u);
    // Each item is its own argument: the quoted binpath stays one argument despite its space, and
    // "depend=" is followed by an empty one.
    EXPECT_EQ(creates[1], (QStringList{"create", "Svc", "type=", "own", "start=", "demand", "binpath=",
                                       '"' + program + '"', "depend=", ""}));
    EXPECT_EQ(winsim::queryService("Svc")->definition.dependencies, QStringList{});
    // The description does not appear in any call line.
    EXPECT_FALSE(callLines().join('\n').contains("Never sent"));
}

TEST_F(ServiceActions, AnEmptyNameRunsNothing)
{
    const MessageCapture messages;
    const WinServiceAction nameless{program, "", "", "", ServiceStartup::Auto, {}, {ServicePermission::UserStartable}};
    EXPECT_EQ(installService(nameless), (ActionResult{false, false}));
    // The empty name is reported twice at critical level, and nothing is run, not even the query.
    EXPECT_EQ(messages.texts(QtCriticalMsg), (QStringList{"Service name is empty", "Service name is empty"}));
    EXPECT_FALSE(win::serviceExists(""));
    EXPECT_TRUE(callLines().isEmpty());
}

// The second install finds the first one's service, removes it and makes it
// afresh: one entry for Authenticated Users, not two.
TEST_F(ServiceActions, InstallingTwiceLeavesOneGrant)
{
    const WinServiceAction granting = action(ServiceStartup::Auto, {ServicePermission::UserStoppable});
    EXPECT_EQ(installService(granting), (ActionResult{true, false}));
    EXPECT_EQ(installService(granting), (ActionResult{true, false}));
    const auto record = winsim::queryService("Svc");
    ASSERT_TRUE(record.has_value());
    // Exactly one WP entry for Authenticated Users, because the second install deleted and
    // recreated the service from the default descriptor.
    EXPECT_EQ(record->securityDescriptor, defaultDacl + "(A;;WP;;;AU)" + defaultSacl);
    // Auto startup left the recreated service running.
    EXPECT_EQ(record->state, winsim::ServiceState::Running);
}

TEST_F(ServiceActions, UninstallStopsAndDeletes)
{
    createExisting();
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade);
        const MessageCapture messages;
        // The first pass removes the service; the second finds nothing, so its stop and its
        // deletion both fail.
        const ActionResult first = uninstallService(action(ServiceStartup::Auto), upgrade);
        EXPECT_EQ(first, (ActionResult{!upgrade, false}));
        EXPECT_FALSE(winsim::queryService("Svc").has_value());
        if (upgrade) {
            // Gone already: neither the stop nor the deletion succeeds.
            EXPECT_EQ(executorWarnings(messages),
                      (QStringList{"Failed to stop service \"Svc\"", "Failed to delete service \"Svc\"",
                                   "An error happened during the unregistration of service \"" + program
                                       + "\" as \"Svc\""}));
        }
    }
    // Four calls and no "sc query": uninstall goes straight to the stop and the deletion.
    EXPECT_EQ(callLines(), (QStringList{"net stop Svc", "sc delete Svc", "net stop Svc", "sc delete Svc"}));
}

TEST_F(ServiceActions, ExistenceIsTheCheck)
{
    const MessageCapture messages;
    EXPECT_FALSE(win::serviceExists("Svc"));
    EXPECT_TRUE(messages.contains(QtInfoMsg, "Service does not exist: \"Svc\""));
    createExisting();
    // The lookup ignores case: "SVC" finds the service registered as "svc".
    EXPECT_TRUE(win::serviceExists("SVC"));
}

// Debian has programs named sc and net of its own; the executors start the
// stand-ins beside the binary by absolute path and never search PATH.
TEST_F(ServiceActions, ProgramsOfTheSameNameOnPathNeverRun)
{
    const testing::ScriptDir fakes;
    const QString marker = QDir(fakes.path()).filePath("ran");
    for (const char* name : {"sc", "net", "sc.exe", "net.exe"})
        fakes.write(name, "touch '" + marker + "'");
    // The fakes' folder is put first on PATH, so any search by name would find them before the
    // system's programs.
    const ScopedEnvironmentVariable path("PATH", (fakes.path() + ':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    EXPECT_EQ(installService(action(ServiceStartup::Auto, {ServicePermission::UserStartable})),
              (ActionResult{true, false}));
    EXPECT_EQ(uninstallService(action(ServiceStartup::Auto), false), (ActionResult{true, false}));
    EXPECT_FALSE(QFile::exists(marker));
    // Seven calls: query, create, start, sdshow and sdset for the install, then net stop and sc
    // delete for the uninstall.
    EXPECT_EQ(callLines().size(), 7);
}

TEST(ServiceStartWords, AreScWordsNotTheStoredTexts)
{
    EXPECT_EQ(win::scStartType(ServiceStartup::Manual), "demand");
    EXPECT_EQ(win::scStartType(ServiceStartup::Auto), "auto");
    EXPECT_EQ(win::scStartType(ServiceStartup::Delayed), "delayed-auto");
    EXPECT_EQ(win::scStartType(ServiceStartup::Disabled), "disabled");
    // A startup value outside the four named ones falls back to "disabled".
    EXPECT_EQ(win::scStartType(ServiceStartup(9)), "disabled");
}

// The allow entry for Authenticated Users joins the end of the DACL; what
// was there stays as it was read.
TEST(ServicePermissionEdit, AppendsOneEntryForAuthenticatedUsers)
{
    const QList<ServicePermission> startStop{ServicePermission::UserStartable, ServicePermission::UserStoppable};
    const struct {
        const char* name;
        QString sddl;
        QList<ServicePermission> permissions;
        std::optional<QString> edited;
        QString warning;
    } cases[] = {
        {.name = "after deny entries, before S:", .sddl = "O:SYG:SYD:(D;;RP;;;WD)(A;;CC;;;SY)S:(AU;FA;WP;;;WD)",
         .permissions = startStop, .edited = "O:SYG:SYD:(D;;RP;;;WD)(A;;CC;;;SY)(A;;RPWP;;;AU)S:(AU;FA;WP;;;WD)",
         .warning = ""},
        {.name = "an equal entry present", .sddl = "D:(A;;RPWP;;;AU)", .permissions = startStop,
         .edited = "D:(A;;RPWP;;;AU)(A;;RPWP;;;AU)", .warning = ""},
        {.name = "all three, one twice",
         .sddl = "D:P(A;;FA;;;BA)",
         .permissions =
             {ServicePermission::UserQueryable, ServicePermission::UserStartable, ServicePermission::UserStoppable,
              ServicePermission::UserQueryable},
         .edited = "D:P(A;;FA;;;BA)(A;;LCRPWP;;;AU)",
         .warning = ""},
        {.name = "an empty DACL", .sddl = "D:", .permissions = {ServicePermission::UserQueryable},
         .edited = "D:(A;;LC;;;AU)", .warning = ""},
        {.name = "no DACL", .sddl = "O:SYS:(AU;FA;WP;;;WD)", .permissions = startStop, .edited = std::nullopt,
         .warning = "Failed to get DACL information"},
        {.name = "a null DACL", .sddl = "D:NO_ACCESS_CONTROL", .permissions = startStop, .edited = std::nullopt,
         .warning = "Failed to get DACL information"},
        {.name = "garbage", .sddl = "not a descriptor", .permissions = startStop, .edited = std::nullopt,
         .warning = "Failed to convert SDDL string to security descriptor:"},
        {.name = "a broken entry", .sddl = "D:(A;;RP;;;SY", .permissions = startStop, .edited = std::nullopt,
         .warning = "Failed to convert SDDL string to security descriptor:"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const MessageCapture messages;
        // Returns the edited SDDL, or nullopt when the descriptor cannot be parsed or has no
        // usable DACL.
        EXPECT_EQ(win::addServicePermissions(each.sddl, each.permissions), each.edited);
        if (!each.warning.isEmpty()) {
            EXPECT_TRUE(messages.contains(QtWarningMsg, each.warning)) << messages.texts().join('\n').toStdString();
        }
    }
}

} // namespace
} // namespace zentor::act

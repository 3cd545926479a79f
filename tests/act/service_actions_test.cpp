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
const QString defaultSacl = "S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)";

// Each call of the service programs, as "sc query Svc".
QStringList callLines()
{
    QStringList lines;
    for (const winsim::StandInCall& call : standInCalls())
        lines << (QStringList{call.tool} + call.arguments).join(' ');
    return lines;
}

// The executors' warnings, without the program runner's own.
QStringList executorWarnings(const MessageCapture& messages)
{
    return messages.texts(QtWarningMsg, "zentor.act.win") + messages.texts(QtWarningMsg, "zentor.step.act");
}

class ServiceActions : public ::testing::Test {
protected:
    ServiceActions()
    {
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    WinServiceAction action(ServiceStartup startup, QList<ServicePermission> permissions = {}) const
    {
        return {program, "Svc", "", "A description", startup, {}, permissions};
    }

    // The create command as the executor sends it for the program.
    QString createLine(const QString& start, const QString& tail = {}) const
    {
        return "sc create Svc type= own start= " + start + " binpath= \"" + program + "\"" + tail;
    }

public:
    void createExisting() const
    {
        ASSERT_TRUE(winsim::createService({"svc", "", '"' + program + '"', winsim::ServiceStartType::Demand, {}}));
        ASSERT_TRUE(winsim::startService("svc"));
    }

protected:
    ScopedSystemRoot root;
    QTemporaryDir package;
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
        {"new, manual", action(ServiceStartup::Manual), {}, {},
         {"sc query Svc", createLine("demand")}, {true, false}, winsim::ServiceState::Stopped,
         defaultDacl + defaultSacl, ""},
        {"new, automatic", action(ServiceStartup::Auto), {}, {},
         {"sc query Svc", createLine("auto"), "sc start Svc"}, {true, false}, winsim::ServiceState::Running,
         defaultDacl + defaultSacl, ""},
        {"new, delayed: not started now", action(ServiceStartup::Delayed), {}, {},
         {"sc query Svc", createLine("delayed-auto")}, {true, false}, winsim::ServiceState::Stopped,
         defaultDacl + defaultSacl, ""},
        {"existing: stopped, deleted and made again", action(ServiceStartup::Disabled),
         [](ServiceActions& test) { test.createExisting(); }, {},
         {"sc query Svc", "net stop Svc", "sc delete Svc", createLine("disabled")}, {true, false},
         winsim::ServiceState::Stopped, defaultDacl + defaultSacl, ""},
        {"existing, deletion fails: stopped, not deleted", action(ServiceStartup::Manual),
         [](ServiceActions& test) { test.createExisting(); }, {{"sc", {"delete"}, 0, 5, false, {"[SC] failed"}}},
         {"sc query Svc", "net stop Svc", "sc delete Svc"}, {false, false}, winsim::ServiceState::Stopped,
         defaultDacl + defaultSacl, "Failed to remove existing instance of the service \"Svc\""},
        {"creation fails", action(ServiceStartup::Auto), {}, {{"sc", {"create"}, 0, 1639, false, {"[SC] bad"}}},
         {"sc query Svc", createLine("auto")}, {false, false}, std::nullopt, "",
         "An error happened during the registration of service"},
        {"start fails: the service stays", action(ServiceStartup::Auto), {},
         {{"sc", {"start"}, 0, 1058, false, {"[SC] disabled"}}},
         {"sc query Svc", createLine("auto"), "sc start Svc"}, {false, false}, winsim::ServiceState::Stopped,
         defaultDacl + defaultSacl, "Failed to start service \"Svc\""},
        {"startable and stoppable", action(ServiceStartup::Manual, {ServicePermission::UserStartable,
                                                                     ServicePermission::UserStoppable}),
         {}, {},
         {"sc query Svc", createLine("demand"), "sc sdshow Svc",
          "sc sdset Svc " + defaultDacl + "(A;;RPWP;;;AU)" + defaultSacl},
         {true, false}, winsim::ServiceState::Stopped, defaultDacl + "(A;;RPWP;;;AU)" + defaultSacl, ""},
        {"unparsable sdshow", action(ServiceStartup::Manual, {ServicePermission::UserQueryable}), {},
         {{"sc", {"sdshow"}, 0, 0, false, {"", "not a descriptor"}}},
         {"sc query Svc", createLine("demand"), "sc sdshow Svc"}, {false, false}, winsim::ServiceState::Stopped,
         defaultDacl + defaultSacl, "Failed to add new permissions for service \"Svc\""},
        {"sdset fails", action(ServiceStartup::Manual, {ServicePermission::UserQueryable}), {},
         {{"sc", {"sdset"}, 0, 5, false, {"[SC] denied"}}},
         {"sc query Svc", createLine("demand"), "sc sdshow Svc",
          "sc sdset Svc " + defaultDacl + "(A;;LC;;;AU)" + defaultSacl},
         {false, false}, winsim::ServiceState::Stopped, defaultDacl + defaultSacl,
         "An error happened while setting permissions for service \"Svc\""},
        {"display name and two dependencies",
         {program, "Svc", "The Suite Service", "", ServiceStartup::Manual, {"RpcSs", "Audio Service"}, {}}, {}, {},
         {"sc query Svc", createLine("demand", " displayname= The Suite Service depend= RpcSs/Audio Service")},
         {true, false}, winsim::ServiceState::Stopped, defaultDacl + defaultSacl, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ScopedSystemRoot caseRoot;
        if (each.prepare)
            each.prepare(*this);
        setStandInRules(each.rules);
        const MessageCapture messages;

        EXPECT_EQ(installService(each.action), each.result);

        EXPECT_EQ(callLines(), each.calls);
        const auto record = winsim::queryService("Svc");
        EXPECT_EQ(record.has_value(), each.state.has_value());
        if (record && each.state) {
            EXPECT_EQ(record->state, *each.state);
            EXPECT_EQ(record->securityDescriptor, each.securityDescriptor);
        }
        if (!each.warning.isEmpty()) {
            EXPECT_TRUE(messages.contains(QtWarningMsg, each.warning)) << messages.texts().join('\n').toStdString();
        } else {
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
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1], (QStringList{"create", "Svc", "type=", "own", "start=", "demand", "binpath=",
                                       '"' + program + '"', "depend=", ""}));
    EXPECT_EQ(winsim::queryService("Svc")->definition.dependencies, QStringList{});
    EXPECT_FALSE(callLines().join('\n').contains("Never sent"));
}

TEST_F(ServiceActions, AnEmptyNameRunsNothing)
{
    const MessageCapture messages;
    const WinServiceAction nameless{program, "", "", "", ServiceStartup::Auto, {}, {ServicePermission::UserStartable}};
    EXPECT_EQ(installService(nameless), (ActionResult{false, false}));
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
    EXPECT_EQ(record->securityDescriptor, defaultDacl + "(A;;WP;;;AU)" + defaultSacl);
    EXPECT_EQ(record->state, winsim::ServiceState::Running);
}

TEST_F(ServiceActions, UninstallStopsAndDeletes)
{
    createExisting();
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade);
        const MessageCapture messages;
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
    EXPECT_EQ(callLines(), (QStringList{"net stop Svc", "sc delete Svc", "net stop Svc", "sc delete Svc"}));
}

TEST_F(ServiceActions, ExistenceIsTheCheck)
{
    const MessageCapture messages;
    EXPECT_FALSE(win::serviceExists("Svc"));
    EXPECT_TRUE(messages.contains(QtInfoMsg, "Service does not exist: \"Svc\""));
    createExisting();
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
    const ScopedEnvironmentVariable path("PATH", (fakes.path() + ':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    EXPECT_EQ(installService(action(ServiceStartup::Auto, {ServicePermission::UserStartable})),
              (ActionResult{true, false}));
    EXPECT_EQ(uninstallService(action(ServiceStartup::Auto), false), (ActionResult{true, false}));
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(callLines().size(), 7);
}

TEST(ServiceStartWords, AreScWordsNotTheStoredTexts)
{
    EXPECT_EQ(win::scStartType(ServiceStartup::Manual), "demand");
    EXPECT_EQ(win::scStartType(ServiceStartup::Auto), "auto");
    EXPECT_EQ(win::scStartType(ServiceStartup::Delayed), "delayed-auto");
    EXPECT_EQ(win::scStartType(ServiceStartup::Disabled), "disabled");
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
        {"after deny entries, before S:", "O:SYG:SYD:(D;;RP;;;WD)(A;;CC;;;SY)S:(AU;FA;WP;;;WD)", startStop,
         "O:SYG:SYD:(D;;RP;;;WD)(A;;CC;;;SY)(A;;RPWP;;;AU)S:(AU;FA;WP;;;WD)", ""},
        {"an equal entry present", "D:(A;;RPWP;;;AU)", startStop, "D:(A;;RPWP;;;AU)(A;;RPWP;;;AU)", ""},
        {"all three, one twice", "D:P(A;;FA;;;BA)",
         {ServicePermission::UserQueryable, ServicePermission::UserStartable, ServicePermission::UserStoppable,
          ServicePermission::UserQueryable},
         "D:P(A;;FA;;;BA)(A;;LCRPWP;;;AU)", ""},
        {"an empty DACL", "D:", {ServicePermission::UserQueryable}, "D:(A;;LC;;;AU)", ""},
        {"no DACL", "O:SYS:(AU;FA;WP;;;WD)", startStop, std::nullopt, "Failed to get DACL information"},
        {"a null DACL", "D:NO_ACCESS_CONTROL", startStop, std::nullopt, "Failed to get DACL information"},
        {"garbage", "not a descriptor", startStop, std::nullopt, "Failed to convert SDDL string to security descriptor:"},
        {"a broken entry", "D:(A;;RP;;;SY", startStop, std::nullopt,
         "Failed to convert SDDL string to security descriptor:"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const MessageCapture messages;
        EXPECT_EQ(win::addServicePermissions(each.sddl, each.permissions), each.edited);
        if (!each.warning.isEmpty()) {
            EXPECT_TRUE(messages.contains(QtWarningMsg, each.warning)) << messages.texts().join('\n').toStdString();
        }
    }
}

} // namespace
} // namespace zentor::act

#include "fake_input_output.h"
#include "message_capture.h"
#include "op/actions_operation.h"
#include "op/calculate_operation.h"
#include "op/check_operation.h"
#include "op/download_operation.h"
#include "op/history_operation.h"
#include "op/init_operation.h"
#include "op/pkg_operation.h"
#include "op/reset_registry_operation.h"
#include "op/search_operation.h"
#include "op/self_upgrade_operation.h"
#include "op/settings_operation.h"
#include "op/show_operation.h"
#include "op/update_operation.h"
#include "registry_fill.h"
#include "scratch_registry.h"
#include "setup/signature_check_switch.h"
#include "setup/setup_operation.h"
#include "util/environment_switches.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <typeindex>

namespace zentor::op {
namespace {

using namespace zentor::options;

class SetupOperation : public ::testing::Test {
protected:
    std::unique_ptr<Operation> setUp(const CommandOptions& command)
    {
        ParsedOptions options;
        options.installDir = QStringLiteral("/opt/zentor");
        options.command = command;
        return setupOperation(options, io, settings, nullptr);
    }

    QTemporaryDir configDirectory;
    SettingsStore settings{configDirectory.filePath("zentor.config")};
    std::shared_ptr<test::FakeInputOutput> io = std::make_shared<test::FakeInputOutput>();
};

TEST_F(SetupOperation, MakesTheOperationOfTheCommandAndNamesItsRecord)
{
    const struct {
        CommandOptions command;
        QString recordName;
        std::type_index operation;
    } cases[] = {
        {.command = SettingsOptions{}, .recordName = "zentor::options::SettingsOptions",
         .operation = typeid(SettingsOperation)},
        {.command = InitOptions{}, .recordName = "zentor::options::InitOptions", .operation = typeid(InitOperation)},
        {.command = ResetRegistryOptions{}, .recordName = "zentor::options::ResetRegistryOptions",
         .operation = typeid(ResetRegistryOperation)},
        {.command = SearchOptions{}, .recordName = "zentor::options::SearchOptions",
         .operation = typeid(SearchOperation)},
        {.command = ShowOptions{}, .recordName = "zentor::options::ShowOptions", .operation = typeid(ShowOperation)},
        {.command = HistoryOptions{}, .recordName = "zentor::options::HistoryOptions",
         .operation = typeid(HistoryOperation)},
        {.command = CalculateOptions{}, .recordName = "zentor::options::CalculateOptions",
         .operation = typeid(CalculateOperation)},
        {.command = UpdateOptions{}, .recordName = "zentor::options::UpdateOptions",
         .operation = typeid(UpdateOperation)},
        {.command = ActionsOptions{}, .recordName = "zentor::options::ActionsOptions",
         .operation = typeid(ActionsOperation)},
        {.command = CheckOptions{}, .recordName = "zentor::options::CheckOptions", .operation = typeid(CheckOperation)},
        {.command = DownloadOptions{}, .recordName = "zentor::options::DownloadOptions",
         .operation = typeid(DownloadOperation)},
        {.command = SelfUpgradeOptions{}, .recordName = "zentor::options::SelfUpgradeOptions",
         .operation = typeid(SelfUpgradeOperation)},
        {.command = InstallOptions{}, .recordName = "zentor::options::InstallOptions",
         .operation = typeid(PkgOperation)},
        {.command = UninstallOptions{}, .recordName = "zentor::options::UninstallOptions",
         .operation = typeid(PkgOperation)},
        {.command = UpgradeOptions{}, .recordName = "zentor::options::UpgradeOptions",
         .operation = typeid(PkgOperation)},
        {.command = ContinuePostponedOptions{}, .recordName = "zentor::options::ContinuePostponedOptions",
         .operation = typeid(PkgOperation)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.recordName.toStdString());
        const MessageCapture messages;
        const std::unique_ptr<Operation> operation = setUp(each.command);
        ASSERT_TRUE(operation);
        EXPECT_EQ(std::type_index(typeid(*operation)), each.operation);
        EXPECT_TRUE(messages.contains(QtDebugMsg, "Setting up operation object. Sub-options: " + each.recordName));
    }
    EXPECT_EQ(io.use_count(), 1);
}

// The environment switch is read once per process: its cases run end to end.
TEST_F(SetupOperation, TurnsTheSignatureCheckOffForTheOption)
{
    ASSERT_FALSE(env::signatureCheckDisabled()) << "the test runs without ZENTOR_NO_SIGNATURE_CHECK";
    for (const bool option : {false, true}) {
        const MessageCapture messages;
        EXPECT_EQ(isSignatureCheckEnabled(option), !option);
        EXPECT_EQ(messages.texts(QtWarningMsg).count("Package signature check is disabled."), option ? 1 : 0);
    }
    const MessageCapture messages;
    EXPECT_TRUE(setUp(UninstallOptions{}));
    EXPECT_TRUE(setUp(ContinuePostponedOptions{}));
    UpgradeOptions upgrade;
    upgrade.noSignatureCheck = true;
    EXPECT_TRUE(setUp(upgrade));
    InstallOptions install;
    install.noSignatureCheck = true;
    EXPECT_TRUE(setUp(install));
    EXPECT_EQ(messages.texts(QtWarningMsg).count("Package signature check is disabled."), 2);
}

TEST_F(SetupOperation, SaysWhatTheSettingsOperationIsToDo)
{
    const struct {
        SettingsOptions record;
        QString line;
    } cases[] = {
        {.record = {SettingsOptions::PrintAllOptions{}}, .line = "Setting up SettingsOperation to print all options."},
        {.record = {SettingsOptions::PrintOption{"LoggingRules"}},
         .line = "Setting up SettingsOperation to print an option."},
        {.record = {SettingsOptions::ModifyOption{.name = "LoggingRules", .values = {}, .unset = true}},
         .line = "Setting up SettingsOperation to modify an option."},
    };
    for (const auto& each : cases) {
        const MessageCapture messages;
        setUp(each.record);
        EXPECT_TRUE(messages.contains(QtDebugMsg, each.line)) << each.line.toStdString();
    }
}

// run-actions takes the names given, or with "all-packages" every installed
// package, into the list of its subcommand, with both filters.
TEST_F(SetupOperation, GivesRunActionsItsPackagesAndFilters)
{
    const testing::ScratchRegistry scratch;
    registry::PackageRegistry registry = scratch.create();
    ASSERT_TRUE(registry.registerInstalledPackage(testing::sampleInstalledPackage("beta")));
    ASSERT_TRUE(registry.registerRepositoryPackages({testing::sampleRepositoryPackage("offered")}));
    ASSERT_TRUE(registry.registerInstalledPackage(testing::sampleInstalledPackage("alpha")));

    const struct {
        ActionsOptions record;
        QStringList started;
    } cases[] = {
        {.record = {ActionsOptions::Subcommand::Uninstall, {}, true, {"win-driver"}, {"alpha:"}},
         .started = {"Starting uninstall-actions for beta", "Starting uninstall-actions for alpha"}},
        {.record = {ActionsOptions::Subcommand::Install, {PackageName("gamma"), PackageName("beta")}, false, {}, {}},
         .started = {"Starting install-actions for gamma", "Starting install-actions for beta"}},
    };
    for (const auto& each : cases) {
        io->clearCalls();
        ParsedOptions options;
        options.installDir = scratch.directory();
        options.command = each.record;
        const std::unique_ptr<Operation> operation = setupOperation(options, io, settings, &registry);
        ASSERT_TRUE(operation);
        QSignalSpy finished(operation.get(), &Operation::finished);
        operation->exec();
        ASSERT_TRUE(!finished.isEmpty() || finished.wait());
        EXPECT_EQ(finished.front().front().toBool(), true);
        QStringList started;
        for (const QStringList& pair : io->argumentsOf("printCommentPair"))
            started.append(pair.join(' '));
        EXPECT_EQ(started, each.started);
    }
}

TEST_F(SetupOperation, AnEmptyCommandIsFatal)
{
    EXPECT_DEATH(setUp(std::monostate{}), "Unsupported sub-options type! std::monostate.");
}

} // namespace
} // namespace zentor::op

#include "fake_input_output.h"
#include "message_capture.h"
#include "op/actions_operation.h"
#include "op/calculate_operation.h"
#include "op/check_operation.h"
#include "op/download_operation.h"
#include "op/history_operation.h"
#include "op/init_operation.h"
#include "op/reset_registry_operation.h"
#include "op/search_operation.h"
#include "op/self_upgrade_operation.h"
#include "op/settings_operation.h"
#include "op/show_operation.h"
#include "op/update_operation.h"
#include "registry_fill.h"
#include "scratch_registry.h"
#include "setup/setup_operation.h"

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
        {SettingsOptions{}, "zentor::options::SettingsOptions", typeid(SettingsOperation)},
        {InitOptions{}, "zentor::options::InitOptions", typeid(InitOperation)},
        {ResetRegistryOptions{}, "zentor::options::ResetRegistryOptions", typeid(ResetRegistryOperation)},
        {SearchOptions{}, "zentor::options::SearchOptions", typeid(SearchOperation)},
        {ShowOptions{}, "zentor::options::ShowOptions", typeid(ShowOperation)},
        {HistoryOptions{}, "zentor::options::HistoryOptions", typeid(HistoryOperation)},
        {CalculateOptions{}, "zentor::options::CalculateOptions", typeid(CalculateOperation)},
        {UpdateOptions{}, "zentor::options::UpdateOptions", typeid(UpdateOperation)},
        {ActionsOptions{}, "zentor::options::ActionsOptions", typeid(ActionsOperation)},
        {CheckOptions{}, "zentor::options::CheckOptions", typeid(CheckOperation)},
        {DownloadOptions{}, "zentor::options::DownloadOptions", typeid(DownloadOperation)},
        {SelfUpgradeOptions{}, "zentor::options::SelfUpgradeOptions", typeid(SelfUpgradeOperation)},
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

TEST_F(SetupOperation, GivesNoOperationForACommandWhoseOperationIsMissing)
{
    for (const CommandOptions& command : {CommandOptions{InstallOptions{}}, CommandOptions{UninstallOptions{}},
                                          CommandOptions{ContinuePostponedOptions{}}})
        EXPECT_FALSE(setUp(command));
}

TEST_F(SetupOperation, SaysWhatTheSettingsOperationIsToDo)
{
    const struct {
        SettingsOptions record;
        QString line;
    } cases[] = {
        {{SettingsOptions::PrintAllOptions{}}, "Setting up SettingsOperation to print all options."},
        {{SettingsOptions::PrintOption{"LoggingRules"}}, "Setting up SettingsOperation to print an option."},
        {{SettingsOptions::ModifyOption{.name = "LoggingRules", .values = {}, .unset = true}},
         "Setting up SettingsOperation to modify an option."},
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
        {{ActionsOptions::Subcommand::Uninstall, {}, true, {"win-driver"}, {"alpha:"}},
         {"Starting uninstall-actions for beta", "Starting uninstall-actions for alpha"}},
        {{ActionsOptions::Subcommand::Install, {PackageName("gamma"), PackageName("beta")}, false, {}, {}},
         {"Starting install-actions for gamma", "Starting install-actions for beta"}},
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

#include "fake_input_output.h"
#include "message_capture.h"
#include "op/calculate_operation.h"
#include "op/history_operation.h"
#include "op/init_operation.h"
#include "op/reset_registry_operation.h"
#include "op/search_operation.h"
#include "op/settings_operation.h"
#include "op/show_operation.h"
#include "op/update_operation.h"
#include "setup/setup_operation.h"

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
    for (const CommandOptions& command : {CommandOptions{InstallOptions{}}, CommandOptions{CheckOptions{}},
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

TEST_F(SetupOperation, AnEmptyCommandIsFatal)
{
    EXPECT_DEATH(setUp(std::monostate{}), "Unsupported sub-options type! std::monostate.");
}

} // namespace
} // namespace zentor::op

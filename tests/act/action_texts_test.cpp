#include "types/action_texts.h"

#include <gtest/gtest.h>

#include <optional>

namespace zentor::util {
namespace {

using types::ActionStage;
using types::ServicePermission;
using types::ServiceStartup;

TEST(ActionTexts, StartupWordsReadBackExactly)
{
    const struct {
        const char* text;
        std::optional<ServiceStartup> startup;
    } cases[] = {
        {"manual", ServiceStartup::Manual},
        {"auto", ServiceStartup::Auto},
        {"delayed", ServiceStartup::Delayed},
        {"disabled", ServiceStartup::Disabled},
        {"Auto", std::nullopt},
        {" auto", std::nullopt},
        {"automatic", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseServiceStartup(QString::fromLatin1(c.text)), c.startup) << c.text;
    EXPECT_EQ(int(*parseServiceStartup("auto")), 1);
    EXPECT_EQ(int(*parseServiceStartup("manual")), 0);
}

TEST(ActionTexts, StageWordsReadBackExactly)
{
    const struct {
        const char* text;
        std::optional<ActionStage> stage;
    } cases[] = {
        {"all", ActionStage::All},
        {"install", ActionStage::Install},
        {"uninstall", ActionStage::Uninstall},
        {"", std::nullopt},
        {"Install", std::nullopt},
        {"install ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseActionStage(QString::fromLatin1(c.text)), c.stage) << c.text;
}

TEST(ActionTexts, PermissionListsKeepOrderAndDuplicatesAndDropUnknownItems)
{
    using P = ServicePermission;
    const struct {
        QStringList texts;
        QList<P> permissions;
    } cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"user-stoppable", "user-rebootable", "user-queryable"}, {P::UserStoppable, P::UserQueryable}},
        {{"user-startable", "user-stoppable"}, {P::UserStartable, P::UserStoppable}},
        {{"user-startable", "user-startable"}, {P::UserStartable, P::UserStartable}},
        {{"User-Queryable", " user-queryable"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseServicePermissions(c.texts), c.permissions) << c.texts.join(',').toStdString();
}

} // namespace
} // namespace zentor::util

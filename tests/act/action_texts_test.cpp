/*
 * Checks the parsers that turn stored words back into service startup, action stage and service
 * permission values. Each word must match exactly, with no case folding or trimming. An unknown
 * startup or stage gives no value, while an unknown permission is only left out of the list.
 */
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
        {.text = "manual", .startup = ServiceStartup::Manual},
        {.text = "auto", .startup = ServiceStartup::Auto},
        {.text = "delayed", .startup = ServiceStartup::Delayed},
        {.text = "disabled", .startup = ServiceStartup::Disabled},
        {.text = "Auto", .startup = std::nullopt},
        {.text = " auto", .startup = std::nullopt},
        {.text = "automatic", .startup = std::nullopt},
        {.text = "", .startup = std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseServiceStartup(QString::fromLatin1(c.text)), c.startup) << c.text;
    // Pins the numeric values of two enumerators, Manual 0 and Auto 1, beyond the word mapping.
    EXPECT_EQ(int(*parseServiceStartup("auto")), 1);
    EXPECT_EQ(int(*parseServiceStartup("manual")), 0);
}

TEST(ActionTexts, StageWordsReadBackExactly)
{
    const struct {
        const char* text;
        std::optional<ActionStage> stage;
    } cases[] = {
        {.text = "all", .stage = ActionStage::All},
        {.text = "install", .stage = ActionStage::Install},
        {.text = "uninstall", .stage = ActionStage::Uninstall},
        {.text = "", .stage = std::nullopt},
        {.text = "Install", .stage = std::nullopt},
        {.text = "install ", .stage = std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseActionStage(QString::fromLatin1(c.text)), c.stage) << c.text;
}

TEST(ActionTexts, PermissionListsKeepOrderAndDuplicatesAndDropUnknownItems)
{
    using P = ServicePermission;
    // An empty list and a single empty item both give no permissions; "user-rebootable" is unknown
    // and is dropped, while the items around it keep their order.
    const struct {
        QStringList texts;
        QList<P> permissions;
    } cases[] = {
        {.texts = {}, .permissions = {}},
        {.texts = {""}, .permissions = {}},
        {.texts = {"user-stoppable", "user-rebootable", "user-queryable"},
         .permissions = {P::UserStoppable, P::UserQueryable}},
        {.texts = {"user-startable", "user-stoppable"}, .permissions = {P::UserStartable, P::UserStoppable}},
        {.texts = {"user-startable", "user-startable"}, .permissions = {P::UserStartable, P::UserStartable}},
        {.texts = {"User-Queryable", " user-queryable"}, .permissions = {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseServicePermissions(c.texts), c.permissions) << c.texts.join(',').toStdString();
}

} // namespace
} // namespace zentor::util

/*
 * Checks the Action variant and the helpers that work on each of its alternatives. It covers the
 * default values of the records, the kind names and how they map back to variant indices, the
 * phase and type name of each alternative, copying, and the QDebug output.
 */
#include "types/action.h"

#include <QDebug>

#include <gtest/gtest.h>

#include <iterator>

namespace zentor::types {
namespace {

TEST(Action, DefaultRecordsHoldTheirDocumentedDefaults)
{
    // A default registry value holds alternative 0, a quint32 of zero. By default remove is set
    // and overwrite is not.
    const WinRegistryAction registry;
    ASSERT_EQ(registry.value.index(), 0u);
    EXPECT_EQ(std::get<quint32>(registry.value), 0u);
    EXPECT_FALSE(registry.overwrite);
    EXPECT_TRUE(registry.remove);

    EXPECT_EQ(WinServiceAction{}.startup, ServiceStartup::Disabled);
    EXPECT_EQ(MacServiceAction{}.type, "launch_agent");
    EXPECT_TRUE(MacServiceAction{}.bootout_on_uninstall);
    EXPECT_EQ(MacPackageAction{}.target, "/");
    EXPECT_EQ(WinSetEventAction{}.stage, ActionStage::All);
    EXPECT_EQ(WinSetEventAction{}.wait_ms, 0);
}

// Expands the index pack into one default-built Action per alternative using in_place_index. With
// actionKindCount alternatives this gives indices 0 up to actionKindCount − 1 in order.
template <std::size_t... Index>
std::vector<Action> oneOfEachKind(std::index_sequence<Index...>)
{
    return {Action(std::in_place_index<Index>)...};
}

TEST(Action, EveryKindNameMapsBackToItsAlternative)
{
    const auto actions = oneOfEachKind(std::make_index_sequence<actionKindCount>());
    for (const auto& action : actions) {
        const QString name = actionKindName(action);
        EXPECT_EQ(actionKindIndex(name), action.index()) << name.toStdString();
    }
    // Names must match case exactly: "Debug-Message" maps to nothing, even though "debug-message"
    // is a kind name.
    EXPECT_EQ(actionKindIndex("Debug-Message"), std::nullopt);
    EXPECT_EQ(actionKindIndex(""), std::nullopt);
}

TEST(Action, KindNamesFollowTheAlternativeOrder)
{
    EXPECT_EQ(actionKindName(MacServiceAction{}), "mac-service");
    EXPECT_EQ(actionKindName(WinStartMenuShortcutAction{}), "win-sm-shortcut");
    EXPECT_EQ(actionKindName(WinDesktopShortcutAction{}), "win-desktop-shortcut");
    EXPECT_EQ(actionKindName(WinSetEventAction{}), "win-set-event");
    EXPECT_EQ(actionKindName(DebugMessageAction{}), "debug-message");
}

// The text alternative, index 2, must survive a copy with both its alternative and its value
// unchanged.
TEST(Action, CopyKeepsTheRegistryTextAlternative)
{
    WinRegistryAction registry;
    registry.value = QStringLiteral("hello");
    const Action original = registry;
    const Action copy = original;
    const auto& copied = std::get<WinRegistryAction>(copy);
    ASSERT_EQ(copied.value.index(), 2u);
    EXPECT_EQ(std::get<QString>(copied.value), "hello");
    EXPECT_EQ(copy, original);
}

TEST(Action, PhaseAndTypeNameFollowTheAlternative)
{
    const struct {
        Action action;
        int phase;
        const char* typeName;
    } cases[] = {
        {.action = MacServiceAction{}, .phase = 0, .typeName = "struct zentor::types::MacServiceAction"},
        {.action = MacPackageAction{}, .phase = 0, .typeName = "struct zentor::types::MacPackageAction"},
        {.action = WinDriverAction{}, .phase = 0, .typeName = "struct zentor::types::WinDriverAction"},
        {.action = WinRegistryAction{}, .phase = 1, .typeName = "struct zentor::types::WinRegistryAction"},
        {.action = WinServiceAction{}, .phase = 0, .typeName = "struct zentor::types::WinServiceAction"},
        {.action = WinStartMenuShortcutAction{}, .phase = 0,
         .typeName = "struct zentor::types::WinStartMenuShortcutAction"},
        {.action = WinDesktopShortcutAction{}, .phase = 0,
         .typeName = "struct zentor::types::WinDesktopShortcutAction"},
        {.action = WinSetEventAction{}, .phase = 10, .typeName = "struct zentor::types::WinSetEventAction"},
        {.action = SpecialDirectoryAction{}, .phase = 0, .typeName = "struct zentor::types::SpecialDirectoryAction"},
        {.action = RunExecutableAction{}, .phase = 0, .typeName = "struct zentor::types::RunExecutableAction"},
        {.action = DebugMessageAction{}, .phase = 0, .typeName = "struct zentor::types::DebugMessageAction"},
    };
    // Ties the table to the variant, so adding an alternative without adding a row here fails.
    ASSERT_EQ(std::size(cases), actionKindCount);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(cases[i].action.index(), i);
        EXPECT_EQ(actionPhase(cases[i].action), cases[i].phase) << i;
        EXPECT_STREQ(actionTypeName(cases[i].action), cases[i].typeName);
    }
}

// The operator streams the type name as a string, so QDebug's default quoting and its space after
// each item appear in the text.
TEST(Action, DebugStreamWritesTheQuotedTypeName)
{
    QString text;
    QDebug(&text) << Action(MacPackageAction{});
    EXPECT_EQ(text, "\"struct zentor::types::MacPackageAction\" ");
}

} // namespace
} // namespace zentor::types

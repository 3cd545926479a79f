/*
 * Word tables for the action enumerations, indexed by enumerator number and searched through
 * enumFromText and enumText. servicePermissionWords and registryValueTypeWords are visible to
 * other files; the other two tables are visible only here.
 */
#include "types/action_words.h"

#include "types/enum_text.h"

namespace zentor::types {

const std::array<QString, 3> servicePermissionWords{
    QStringLiteral("user-queryable"),
    QStringLiteral("user-startable"),
    QStringLiteral("user-stoppable"),
};

const std::array<QString, 3> registryValueTypeWords{
    QStringLiteral("REG_DWORD"),
    QStringLiteral("REG_QWORD"),
    QStringLiteral("REG_SZ"),
};

namespace {

// The order must follow ServiceStartup's numbering, since index i is the word of enumerator i.
const std::array<QString, 4> serviceStartupWords{
    QStringLiteral("manual"),
    QStringLiteral("auto"),
    QStringLiteral("delayed"),
    QStringLiteral("disabled"),
};

const std::array<QString, 3> actionStageWords{
    QStringLiteral("all"),
    QStringLiteral("install"),
    QStringLiteral("uninstall"),
};

} // namespace

std::optional<ServiceStartup> serviceStartupFromWord(const QString& word)
{
    return enumFromText<ServiceStartup>(serviceStartupWords, word);
}

QString serviceStartupWord(ServiceStartup startup)
{
    // Falls back to index 3, "disabled"; for example, static_cast<ServiceStartup>(7) yields
    // "disabled".
    return enumText(serviceStartupWords, startup).value_or(serviceStartupWords[3]);
}

std::optional<ActionStage> actionStageFromWord(const QString& word)
{
    return enumFromText<ActionStage>(actionStageWords, word);
}

QString actionStageWord(ActionStage stage)
{
    // Index 0, "all", is the fallback here.
    return enumText(actionStageWords, stage).value_or(actionStageWords[0]);
}

std::optional<ServicePermission> servicePermissionFromWord(const QString& word)
{
    return enumFromText<ServicePermission>(servicePermissionWords, word);
}

std::optional<QString> servicePermissionWord(ServicePermission permission)
{
    // There is no fallback, so an out-of-range number gives nothing.
    return enumText(servicePermissionWords, permission);
}

} // namespace zentor::types

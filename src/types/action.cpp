#include "types/action.h"

#include "types/enum_text.h"

namespace zentor::types {

const std::array<QString, actionKindCount> actionKindNames{
    QStringLiteral("mac-service"),
    QStringLiteral("mac-package"),
    QStringLiteral("win-driver"),
    QStringLiteral("win-registry"),
    QStringLiteral("win-service"),
    QStringLiteral("win-sm-shortcut"),
    QStringLiteral("win-desktop-shortcut"),
    QStringLiteral("win-set-event"),
    QStringLiteral("special-directory"),
    QStringLiteral("run-executable"),
    QStringLiteral("debug-message"),
};

QString actionKindName(const Action& action)
{
    return actionKindNames[action.index()];
}

std::optional<std::size_t> actionKindIndex(const QString& kindName)
{
    return enumFromText<std::size_t>(actionKindNames, kindName);
}

namespace {

constexpr std::array<int, actionKindCount> actionPhases{0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0};

constexpr std::array<const char*, actionKindCount> actionTypeNames{
    "struct zentor::types::MacServiceAction",
    "struct zentor::types::MacPackageAction",
    "struct zentor::types::WinDriverAction",
    "struct zentor::types::WinRegistryAction",
    "struct zentor::types::WinServiceAction",
    "struct zentor::types::WinStartMenuShortcutAction",
    "struct zentor::types::WinDesktopShortcutAction",
    "struct zentor::types::WinSetEventAction",
    "struct zentor::types::SpecialDirectoryAction",
    "struct zentor::types::RunExecutableAction",
    "struct zentor::types::DebugMessageAction",
};

} // namespace

int actionPhase(const Action& action)
{
    return actionPhases[action.index()];
}

const char* actionTypeName(const Action& action)
{
    return actionTypeNames[action.index()];
}

QDebug operator<<(QDebug debug, const Action& action)
{
    debug << QString::fromLatin1(actionTypeName(action));
    return debug;
}

} // namespace zentor::types

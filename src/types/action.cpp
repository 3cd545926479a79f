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

} // namespace zentor::types

/*
 * Parsers for the enumeration words, each forwarding to the lookups of action_words.
 */
#include "types/action_texts.h"

#include "types/action_words.h"

namespace zentor::util {

std::optional<types::ServiceStartup> parseServiceStartup(const QString& text)
{
    return types::serviceStartupFromWord(text);
}

std::optional<types::ActionStage> parseActionStage(const QString& text)
{
    return types::actionStageFromWord(text);
}

QList<types::ServicePermission> parseServicePermissions(const QStringList& texts)
{
    QList<types::ServicePermission> permissions;
    // Unknown items are skipped, not reported: {"user-startable", "x", "user-startable"} gives two
    // UserStartable entries.
    for (const QString& text : texts) {
        if (const std::optional<types::ServicePermission> permission = types::servicePermissionFromWord(text))
            permissions.append(*permission);
    }
    return permissions;
}

} // namespace zentor::util

#pragma once

#include "types/action_words.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The enumeration words of the action rows, read back. Exact, case-sensitive
// comparisons of the whole text; no trimming.
namespace zentor::util {

// "manual", "auto", "delayed" or "disabled"; any other text gives nothing.
std::optional<types::ServiceStartup> parseServiceStartup(const QString& text);

// "all", "install" or "uninstall"; any other text gives nothing.
std::optional<types::ActionStage> parseActionStage(const QString& text);

// One permission per item that is a permission word, in list order and
// duplicates kept; any other item, the empty one included, is left out.
QList<types::ServicePermission> parseServicePermissions(const QStringList& texts);

} // namespace zentor::util

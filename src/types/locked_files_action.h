#pragma once

#include <QString>

#include <optional>

namespace zentor::options {

// What to do about files held by running processes. Ask has no command-line
// word: it is the value when the option "locked-files-action" is absent.
enum class LockedFilesAction {
    Abort = 0,
    Ask = 1,
    Ignore = 2,
    Postpone = 3,
    Terminate = 4,
};

// The exact, case-sensitive word of an action; nothing for any other word.
std::optional<LockedFilesAction> parseLockedFilesAction(const QString& word);

QString unexpectedLockedFilesActionMessage(const QString& word);

} // namespace zentor::options

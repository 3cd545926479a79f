/*
 * Maps command-line words to locked-files actions and builds the message for a word that matches
 * none; both read one table that is built on first use.
 */
#include "types/locked_files_action.h"

#include <QHash>
#include <QStringList>

namespace zentor::options {
namespace {

const QHash<QString, LockedFilesAction>& actionWords()
{
    static const QHash<QString, LockedFilesAction> words{
        {QStringLiteral("abort"), LockedFilesAction::Abort},
        {QStringLiteral("ignore"), LockedFilesAction::Ignore},
        {QStringLiteral("postpone"), LockedFilesAction::Postpone},
        {QStringLiteral("terminate"), LockedFilesAction::Terminate},
    };
    return words;
}

} // namespace

std::optional<LockedFilesAction> parseLockedFilesAction(const QString& word)
{
    // The lookup compares exactly, so "Abort" or " abort" finds nothing.
    const auto found = actionWords().constFind(word);
    if (found == actionWords().cend())
        return std::nullopt;
    return *found;
}

QString unexpectedLockedFilesActionMessage(const QString& word)
{
    // QHash keys come in no fixed order, so the supported actions may be listed in any order.
    const QStringList supported = actionWords().keys();
    return QStringLiteral("Unexpected locked files action: ") + word
        + QStringLiteral(". Supported actions: ") + supported.join(QStringLiteral(", "))
        + QStringLiteral(".");
}

} // namespace zentor::options

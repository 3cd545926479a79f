/*
 * Turns the user's typed answer to the locked-files question into a Choice. The front end's future
 * of an optional answer is chained to a promise whose future choose hands back. That promise then
 * gets the matched Choice or is abandoned.
 */
#include "step/locked_files_workaround_chooser.h"

#include "io/input_output.h"

#include <QHash>

namespace zentor::step {

using Choice = LockedFilesWorkaroundChooser::Choice;

std::optional<Choice> choiceFromAnswer(const QString& answer)
{
    // Built once, under the thread-safe initialisation of a local static:
    // answers are looked up on the front end's reader thread.
    static const QHash<QString, Choice> words{
        {QStringLiteral("t"), Choice::Terminate}, {QStringLiteral("terminate"), Choice::Terminate},
        {QStringLiteral("a"), Choice::Abort},     {QStringLiteral("abort"), Choice::Abort},
        {QStringLiteral("r"), Choice::Retry},     {QStringLiteral("retry"), Choice::Retry},
        {QStringLiteral("i"), Choice::Ignore},    {QStringLiteral("ignore"), Choice::Ignore},
        {QStringLiteral("p"), Choice::Postpone},  {QStringLiteral("postpone"), Choice::Postpone},
    };
    // The answer is lowered first, so "R" and "Retry" match; " retry", with its space, matches
    // nothing.
    const auto found = words.constFind(answer.toLower());
    if (found == words.cend())
        return std::nullopt;
    return *found;
}

LockedFilesWorkaroundIoChooser::LockedFilesWorkaroundIoChooser(std::shared_ptr<io::InputOutput>&& io)
    : io(std::move(io))
{
}

std::unique_ptr<zel_future::Future<Choice>> LockedFilesWorkaroundIoChooser::choose(const QStringList& lines,
                                                                                 bool restartRequired)
{
    auto [choice, promise] = zel_future::makeFutureAndPromise<Choice>();
    // The promise is held in a shared pointer, so the lambda below can capture it by copy and keep
    // it after choose returns.
    std::shared_ptr<zel_future::Promise<Choice>> choicePromise = std::move(promise);
    io->askLockedFilesChoice(lines, restartRequired)->then([choicePromise](std::optional<QString> answer) {
        // No answer and an unknown word end alike, with the promise abandoned.
        const std::optional<Choice> chosen = answer ? choiceFromAnswer(*answer) : std::nullopt;
        if (chosen)
            choicePromise->setValue(*chosen);
        else
            choicePromise->abandon();
    });
    return std::move(choice);
}

} // namespace zentor::step

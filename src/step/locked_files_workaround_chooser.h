#pragma once

#include "future/zel_future.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::step {

// Decides what to do about the processes that hold locked files.
struct LockedFilesWorkaroundChooser {
    enum Choice {
        Terminate = 0,
        Abort = 1,
        Retry = 2,
        Ignore = 3,
        Postpone = 4,
    };

    virtual ~LockedFilesWorkaroundChooser() = default;

    // Asks about the holders that the lines describe; the future is
    // abandoned when no choice comes.
    virtual std::unique_ptr<zel_future::Future<Choice>> choose(const QStringList& lines, bool restartRequired) = 0;
};

// The chooser that asks the user through the front end.
class LockedFilesWorkaroundIoChooser final : public LockedFilesWorkaroundChooser {
public:
    explicit LockedFilesWorkaroundIoChooser(std::shared_ptr<io::InputOutput>&& io);

    // The answer is mapped on the thread that delivers it (the JSON front
    // end's reader thread); "t" means Terminate even when a restart is
    // required and the front end did not offer it.
    std::unique_ptr<zel_future::Future<Choice>> choose(const QStringList& lines, bool restartRequired) override;

private:
    std::shared_ptr<io::InputOutput> io;
};

// The choice an answer names: "t"/"terminate", "a"/"abort", "r"/"retry",
// "i"/"ignore", "p"/"postpone", in any case; nothing is trimmed, so anything
// else is no choice.
std::optional<LockedFilesWorkaroundChooser::Choice> choiceFromAnswer(const QString& answer);

} // namespace zentor::step

#pragma once

#include "step/locked_files_workaround_chooser.h"
#include "step/operation_step.h"

#include <optional>

namespace zentor::util {
struct LockedFilesDetector;
}

namespace zentor::step {

// Settles what to do about the processes that hold locked files, by a preset
// or by asking the chooser, and does it: terminate them, look again, ignore
// them, postpone the operation or abort it. A pass ends with one of the
// signals, or with the next pass queued (retry).
class LockedFilesWorkaroundStep : public OperationStep {
    Q_OBJECT
public:
    using Choice = LockedFilesWorkaroundChooser::Choice;

    // Neither the detector nor the chooser is owned.
    LockedFilesWorkaroundStep(util::LockedFilesDetector* detector, LockedFilesWorkaroundChooser* chooser);

    // Used by every later pass instead of asking.
    void setPresetChoice(Choice choice);
    // One pass: the holders are listed afresh, then the choice is made.
    void process();
    // The run that asked has been stopped: an answer that comes from now on
    // ends, retries and postpones nothing, and the step reports nothing more.
    void dropAnswer();

    // The answers that the last question took, for the user: "retry, abort,
    // ignore or postpone (r, a, i, p)", with terminate first where no restart
    // is required.
    QString answersTaken() const;

    // Only logs: a pass holds nothing while a question is open.
    void abort() override;
    bool isWorking() const override;

signals:
    void aborted();
    void error(QString text);
    void processed();
    void postponed();

private:
    void onChoice(std::optional<Choice> choice);

    util::LockedFilesDetector* detector;
    LockedFilesWorkaroundChooser* chooser;
    std::optional<Choice> presetChoice;
    bool answerDropped = false;
    bool askedWithRestart = false;
};

} // namespace zentor::step

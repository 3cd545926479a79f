#pragma once

#include <QLoggingCategory>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// How much of a run is done, in the units of work that the run counts up
// front, shown to the front end as a percentage of them all.
class RunProgress {
public:
    // Both outlive the progress; a maximum below 1 is logged in the category.
    RunProgress(io::InputOutput& io, const QLoggingCategory& category);

    void setMaximum(int units);
    int maximum() const;
    int done() const;
    // A continued run goes on where the postponed one stopped.
    void restore(int maximum, int done);

    // One more unit is done.
    void advance();
    // The percentage, 0 to 100, that a stage reports of its own unit moves
    // the bar within that unit; nothing counts as done.
    void showWithin(int percent) const;

private:
    bool hasMaximum() const;

    io::InputOutput& io;
    const QLoggingCategory& category;
    int units = 0;
    int unitsDone = 0;
};

} // namespace zentor::op

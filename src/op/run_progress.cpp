/*
 * Counts work units done against a maximum and prints percentages; while the maximum is below 1,
 * advance and showWithin only log.
 */
#include "op/run_progress.h"

#include "io/input_output.h"

namespace zentor::op {

RunProgress::RunProgress(io::InputOutput& io, const QLoggingCategory& category) : io(io), category(category) {}

void RunProgress::setMaximum(int units)
{
    this->units = units;
}

int RunProgress::maximum() const
{
    return units;
}

int RunProgress::done() const
{
    return unitsDone;
}

void RunProgress::restore(int maximum, int done)
{
    units = maximum;
    unitsDone = done;
}

void RunProgress::advance()
{
    if (!hasMaximum())
        return;
    ++unitsDone;
    // Integer division: 3 of 8 units gives 37.
    io.printProgress(unitsDone * 100 / units);
}

void RunProgress::showWithin(int percent) const
{
    if (hasMaximum())
        io.printProgress(unitsDone * 100 / units + percent / units);
}

bool RunProgress::hasMaximum() const
{
    if (units >= 1)
        return true;
    qCDebug(category) << "Invalid progress maximum reported.";
    return false;
}

} // namespace zentor::op

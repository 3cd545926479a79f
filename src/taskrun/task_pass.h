#pragma once

#include "taskrun/task_timing.h"

#include <QString>
#include <expected>

namespace zentor::taskrun {

// One pass of the scheduler's stand-in over the task store of the system
// root, as the user runnerUser: every task that is due runs once, and every
// task that has expired goes. What it does and refuses goes to the log; a
// task it refuses stays as it is.
//
// Nothing runs from a store that others than root and the runner can change
// (the reason is the error). One runner at a time: while another holds the
// store's lock file, which only its owner can open, this pass leaves every
// task to it and succeeds.
std::expected<void, QString> runTaskPass(const MachineMoment& moment, unsigned runnerUser);

} // namespace zentor::taskrun

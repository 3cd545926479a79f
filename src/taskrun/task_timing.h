#pragma once

#include "winsim/task_store.h"

#include <QDateTime>
#include <QString>
#include <expected>

namespace zentor::taskrun {

// What decides about the tasks at one moment: the running system start and
// the time.
struct MachineMoment {
    QString bootId;
    QDateTime bootTime;
    QDateTime now;
};

// What becomes of a task at a moment.
enum class TaskTurn {
    Wait,   // nothing yet, or nothing more until it expires
    Run,    // its trigger has fired and its delay has passed
    Delete, // it has expired, and the time to keep it after that has passed
};

// A task's turn by its trigger: an at-start task runs once in each system
// start after the one it was registered in that comes before its end boundary,
// once that start is its delay old; an at-registration task runs once, its
// delay after registration (which is its end boundary). Either runs whenever
// a pass finds it due (start when available). Once its end boundary has
// passed and it will not run again, it is deleted after the time its
// registration keeps expired tasks for ("PT10S"). A trigger or a time that
// cannot be read gives the reason instead: such a task is never guessed at.
std::expected<TaskTurn, QString> taskTurn(const winsim::ScheduledTask& task, const MachineMoment& moment);

} // namespace zentor::taskrun

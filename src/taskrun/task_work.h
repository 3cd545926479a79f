#pragma once

#include "platform/process_launch.h"
#include "winsim/task_store.h"

#include <QString>
#include <expected>
#include <variant>

namespace zentor::taskrun {

// A program to start and wait for; the task goes when it ends with 0.
struct ProgramWork {
    platform::LaunchRecord launch;
};

// A folder to remove: the entry name of the folder root, which the removal
// never leaves.
struct RemovalWork {
    QString root;
    QString name;
    bool recursive = false;
};

// A restart of the machine, which is only ever reported.
struct RestartWork {
    QString command;
};

using TaskWork = std::variant<ProgramWork, RemovalWork, RestartWork>;

// What the task's action comes to on this machine, checked before anything
// happens: its shape, the account it runs as (for a runner of the user
// runnerUser), a program that nobody but root and that account can change
// (nor any folder on the way to it), with its arguments split as they were
// joined, the task's recorded environment, the system root and a plain PATH;
// a removal's folder in the folder its registration recorded. Otherwise why
// it does not run.
std::expected<TaskWork, QString> taskWork(const winsim::ScheduledTask& task, unsigned runnerUser,
                                          const QString& systemRoot);

// How the work ended: the result kept with the task (an exit code, or an
// HRESULT when it could not be done), and whether the task goes now.
struct WorkOutcome {
    winsim::HResult result = 0;
    bool deletesTask = false;
};

// Does the work; the task's name is for the log.
WorkOutcome doTaskWork(const QString& taskName, const TaskWork& work);

} // namespace zentor::taskrun

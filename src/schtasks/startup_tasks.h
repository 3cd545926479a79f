#pragma once

#include <QString>
#include <QStringList>

// The tasks that registerTask made to start a program at system start
// (trigger kind 1), found again: the program they ran for finds its own task,
// or the tasks that a run by hand has made pointless.
namespace common::schtasks {

// The names of the tag's tasks at system start that run a program, whichever,
// with exactly these arguments.
QStringList startupTasksWith(const QString& tag, const QString& args);

// The name of the task that this process is the program of, while the task
// runs; empty when the process was not started for a task.
QString runningTaskName();

// Deletes the task of that name; false, logged, when it is still there.
bool deleteTask(const QString& name);

} // namespace common::schtasks

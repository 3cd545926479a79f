#pragma once

#include <QDir>
#include <QString>

#include <expected>

// One-shot tasks of the Task Scheduler that run a program as the local system
// account, shortly after the next system start or shortly after registration,
// and then remove themselves. Each function is true when the task has been
// registered; a failure has been logged.
namespace common::schtasks {

// Whether a task may run the program as the local system account: only one
// that nobody but root and the registering user can change, nor any folder on
// the way to it, as the task runner checks again before it runs it. cmd.exe
// is no program of its own here: the task runner carries out its commands.
// Otherwise why not, for the user.
std::expected<void, QString> checkTaskProgram(const QString& executable);

// triggerKind 1: at system start, within the three days after registration,
// after the delay, through "cmd.exe" so that the task deletes itself when the
// program succeeds. Any other kind: the delay after registration. A program
// that checkTaskProgram refuses is not registered.
bool registerTask(const QString& tag, const QString& executable, const QString& args, int triggerKind,
                  qint64 delaySeconds);

// Removes the directory with "rmdir" (its contents too when recursive). An
// empty or relative path, which QDir would take as the current directory, and
// a file system root are refused. A removal of the same directory that a task
// of the tag and trigger kind is registered for, and has not run yet, is not
// registered again.
bool scheduleDirectoryRemoval(const QString& tag, const QDir& dir, bool recursive, int triggerKind,
                              qint64 delaySeconds);

// Restarts the machine after the delay.
bool scheduleSystemRestart(const QString& tag, qint64 delaySeconds);

} // namespace common::schtasks

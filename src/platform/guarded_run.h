#pragma once

#include "platform/process_launch.h"

#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace zentor::platform {

// The guard of a program that runGuarded runs: a process of ours that leads
// the program's session and process group and holds the folder the program
// runs from (a shared lock on it) for as long as it lives. It ends its whole
// group (the program, whatever that started there, and itself) with SIGKILL
// once the program has ended, or once the process that started it asks it
// to or is gone, however that went. What a later run needs to end a guard
// that its starter could not (endGuardedProgram).
struct ProgramGuard {
    quint32 pid = 0;
    // When the guard started (processStartTime); none where that cannot be read.
    std::optional<quint64> startTime;
    // The folder it holds.
    QString folder;
};

// Starts the record's program as runToEnd does, but under a guard that
// holds the folder, and waits no longer than the limit: a program still
// running then is ended with its group, and its end is told as overran.
// `guarded` is called with the guard once it holds the folder, before the
// program starts. However this returns, every process of the group has been
// sent SIGKILL and the guard is gone, its lock with it. The errno value when
// the program did not start, or the folder could not be held.
std::expected<ProgramEnd, int> runGuarded(const LaunchRecord& record, const QString& folder,
                                          std::chrono::milliseconds limit,
                                          const std::function<void(const ProgramGuard&)>& guarded);

// What endGuardedProgram found.
enum class GuardedProgramLeft {
    Nothing,      // no process holds the folder: what the guard guarded has ended
    Ended,        // the guard still held it; it has now been ended with its group
    StillRunning, // the folder is held by a process that could not be ended, or is not the guard
    Outlived,     // the guard is gone, but a process of its group is not (killed with its starter, say)
};

// Ends what a guard whose starter was killed left, waiting for its end no
// longer than the bound. Only the guard's group is ever signalled, and only
// while the guard holds its folder and has its start time (where that can be
// read): a process that was given the guard's id since is left alone. The
// lock tells whether the guard lives where /proc cannot be read. Where the
// guard is gone, what it started may not be: its group outlives it while
// any of them runs, and may run from the folder. Such a group is never
// signalled, since its id is no proof that it is the guard's any more.
GuardedProgramLeft endGuardedProgram(const ProgramGuard& guard, std::chrono::milliseconds bound);

} // namespace zentor::platform

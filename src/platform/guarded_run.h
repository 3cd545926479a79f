#pragma once

#include "platform/process_launch.h"

#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace zentor::platform {

class OwnerOnlyLock;

// The guard of a program that runGuarded runs: a process of ours that leads
// the program's session and process group and holds a lock that only its
// owner can take (OwnerOnlyLock) for as long as it lives. It ends its whole
// group (the program, whatever that started there, and itself) with SIGKILL
// once the program has ended, or once the process that started it asks it
// to or is gone, however that went. What a later run needs to end a guard
// that its starter could not (endGuardedProgram): with its id, its start
// time and its boot name the guard alone, even once the id has been given
// to another process.
struct ProgramGuard {
    quint32 pid = 0;
    // When the guard started (processStartTime); none where that cannot be read.
    std::optional<quint64> startTime;
    // The system start it runs in (bootId); none where that cannot be read.
    std::optional<QString> bootId;
};

// Starts the record's program as runToEnd does, but under a guard that
// holds the lock with this process, and waits no longer than the limit: a
// program still running then is ended with its group, and its end is told
// as overran. `guarded` is called with the guard once it leads its group,
// before the program starts. However this returns, every process of the
// group has been sent SIGKILL and the guard is gone. The errno value when
// the program or its guard did not start.
std::expected<ProgramEnd, int> runGuarded(const LaunchRecord& record, const OwnerOnlyLock& lock,
                                          std::chrono::milliseconds limit,
                                          const std::function<void(const ProgramGuard&)>& guarded);

// What endGuardedProgram found.
enum class GuardedProgramLeft {
    Nothing,      // the guard has ended, and nothing of its group can be left
    Ended,        // the guard still ran: it has now been ended with its group
    StillRunning, // the guard still runs: sent SIGKILL, it did not end in time
    Unproven,     // something may be left, which is not proven to be the guard's: nothing was sent
};

struct GuardedProgramFound {
    GuardedProgramLeft left = GuardedProgramLeft::Nothing;
    // Why what may be left is not proven to be the guard's, for the user.
    QString why;
};

// Ends what a guard whose starter was killed left, waiting for its end no
// longer than the bound. Whether the guard still runs is told by its lock,
// the file of the folder (OwnerOnlyLock): only the guard, or another of
// its owner's programs, can hold it. The guard's group is signalled only
// where the kernel confirms that the process with the guard's id is the
// guard: it runs (a zombie runs nothing), in the same boot, and started
// when the guard did. Where any of that is missing or differs, or the guard
// is gone and processes of its group may still run, nothing is sent.
GuardedProgramFound endGuardedProgram(const ProgramGuard& guard, const QString& lockFolder, const QString& lockName,
                                      std::chrono::milliseconds bound);

} // namespace zentor::platform

#pragma once

#include "platform/guarded_run.h"

#include <QString>

#include <functional>
#include <optional>

namespace zentor::util {

// Whether the program at the path can take over from this one: started as
// this process runs (its user, environment and working directory, standard
// streams on /dev/null) with "--version", it must start and end with exit
// status 0 within 30 seconds, as every version of this program does. It runs
// under a guard that holds the lock with this process (platform::runGuarded),
// given to `guarded` before the program starts; however the check ends,
// nothing of what it started is left running. Why not, for the user ("it
// cannot be started: Exec format error", "it ends with exit status 127 when
// started with --version"), or nothing.
std::optional<QString> whyProgramCannotTakeOver(const QString& program, const platform::OwnerOnlyLock& lock,
                                                const std::function<void(const platform::ProgramGuard&)>& guarded);

} // namespace zentor::util

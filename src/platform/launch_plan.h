#pragma once

#include "platform/process_launch.h"

#include <sys/types.h>
#include <vector>

namespace zentor::platform {

// Everything a new process needs to become the recorded process, laid out
// before fork: between fork and exec only async-signal-safe calls are
// allowed, so nothing may allocate.
struct LaunchPlan {
    explicit LaunchPlan(const LaunchRecord& record);

    // Whether this process may start the program as the recorded user: only
    // an elevated process can start a program as another user.
    bool permitted() const;

    const LaunchRecord& record;
    std::vector<char*> arguments;
    std::vector<char*> environment;
    std::vector<gid_t> groups;
    bool changeIdentity;
    int descriptorLimit = 1 << 16;
};

// In a new process, after fork: writes errno to the report pipe and ends.
[[noreturn]] void failLaunch(int reportPipe);

// Closes the descriptors from first to last; by a loop up to the limit where
// the kernel has no close_range.
void closeDescriptors(unsigned first, unsigned last, int limit);

// In the new process, after fork: takes on the recorded identity, standard
// streams on /dev/null, default signal handling and none of our other
// descriptors, and execs. A failure writes its errno to the report pipe,
// which exec closes without a word otherwise. With a guard given (its parent,
// guard_process.h), the program is killed (SIGKILL) when the guard ends,
// does not start when it has ended already, and, where the kernel can keep
// them there, neither it nor anything it starts can leave the guard's
// process group (confineToProcessGroup).
[[noreturn]] void becomeRecordedProcess(const LaunchPlan& plan, int reportPipe, pid_t guard = 0);

} // namespace zentor::platform

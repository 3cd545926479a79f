#pragma once

// A program started to be watched from a process group must not leave it:
// whatever ends the group then ends everything the program started.
namespace zentor::platform {

// Keeps the calling process, and every process that it or its descendants
// start, in its process group and session for good: setsid and setpgid
// (native, x32 and 32-bit calls alike) fail with EPERM, through a seccomp
// filter that fork and exec keep and that cannot be taken away. Without the
// right to set such a filter (CAP_SYS_ADMIN), the process first takes
// no-new-privileges, so that a set-user-ID program it starts runs with its
// rights. Only system calls: safe in a child between fork and exec. The
// errno value where the kernel has no such filters (which changes nothing)
// or for an architecture this build does not know, 0 once confined.
int confineToProcessGroup();

} // namespace zentor::platform

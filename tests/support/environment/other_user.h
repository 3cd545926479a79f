#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace zentor::support {

// The local user that root's runs meet in the tests: "nobody".
inline constexpr uid_t otherUser = 65534;

// Makes the calling process (root) the other user, group and no
// supplementary groups; system calls only, so that the child of a process
// with threads may call it between fork and exit. False when it failed.
inline bool becomeOtherUser()
{
    return ::syscall(SYS_setgroups, 0, nullptr) == 0
        && ::syscall(SYS_setresgid, otherUser, otherUser, otherUser) == 0
        && ::syscall(SYS_setresuid, otherUser, otherUser, otherUser) == 0;
}

} // namespace zentor::support

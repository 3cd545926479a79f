#include "platform/group_confinement.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace zentor::platform {

namespace {

#if defined(__x86_64__) || defined(__aarch64__)

#if defined(__x86_64__)
constexpr std::uint32_t nativeArchitecture = AUDIT_ARCH_X86_64;
// x32 programs make the native calls with this bit set.
constexpr std::uint32_t callNumberFlags = __X32_SYSCALL_BIT;
constexpr std::uint32_t compatibleArchitecture = AUDIT_ARCH_I386;
#else
constexpr std::uint32_t nativeArchitecture = AUDIT_ARCH_AARCH64;
constexpr std::uint32_t callNumberFlags = 0;
constexpr std::uint32_t compatibleArchitecture = AUDIT_ARCH_ARM;
#endif
// The 32-bit programs that these kernels run (x86 and ARM alike) number the
// calls so.
constexpr std::uint32_t compatibleSetpgid = 57;
constexpr std::uint32_t compatibleSetsid = 66;

constexpr std::uint32_t refused = SECCOMP_RET_ERRNO | EPERM;

// Jumps count the instructions skipped, forward only.
sock_filter groupKeeper[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArchitecture, 0, 5),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~callNumberFlags),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsid, 7, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setpgid, 6, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, compatibleArchitecture, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, compatibleSetsid, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, compatibleSetpgid, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, refused),
};

#endif

} // namespace

int confineToProcessGroup()
{
#if defined(__x86_64__) || defined(__aarch64__)
    sock_fprog program{static_cast<unsigned short>(std::size(groupKeeper)), groupKeeper};
    const auto setFilter = [&program] { return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0; };
    // A process with the right to (root) needs no no-new-privileges; a kernel
    // without filters refuses with EINVAL, before anything has changed.
    if (setFilter())
        return 0;
    if (errno != EACCES)
        return errno;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !setFilter())
        return errno;
    return 0;
#else
    return ENOSYS;
#endif
}

} // namespace zentor::platform

#include "platform/group_confinement.h"

#include "child_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using zentor::platform::confineToProcessGroup;

namespace {

// A way to leave the process group, as a system call made: its result, or
// -1 with errno set.
struct WayOut {
    const char* name;
    long (*call)();
};

#if defined(__x86_64__)
// As a 32-bit program makes it; only a 64-bit kernel that runs 32-bit
// programs answers (elsewhere the process is killed).
long compatibleCall(long number)
{
    long result = number;
    asm volatile("int $0x80" : "+a"(result) : "b"(0), "c"(0) : "memory", "r8", "r9", "r10", "r11");
    if (result < 0 && result > -4096) {
        errno = int(-result);
        return -1;
    }
    return result;
}
#endif

const WayOut waysOut[] = {
    {"setsid", [] { return long(::setsid()); }},
    {"setpgid", [] { return long(::setpgid(0, 0)); }},
#if defined(__x86_64__)
    {"x32 setsid", [] { return ::syscall(__X32_SYSCALL_BIT | __NR_setsid); }},
    {"x32 setpgid", [] { return ::syscall(__X32_SYSCALL_BIT | __NR_setpgid, 0, 0); }},
    {"32-bit setsid", [] { return compatibleCall(66); }},
    {"32-bit setpgid", [] { return compatibleCall(57); }},
#endif
};

// What becomes of a try to leave, made in a child of its own (forked, so no
// group leader, and free to leave unless confined): "left", the system's
// cause, or nothing where the call killed the child.
QByteArray outcomeOf(const WayOut& way)
{
    return zentor::support::reportOfChild(
        [&way] { return way.call() < 0 ? QByteArray(std::strerror(errno)) : QByteArray("left"); });
}

// The work's report, done in a confined child; "cannot confine: " and why.
QByteArray reportWhenConfined(const std::function<QByteArray()>& work)
{
    return zentor::support::reportOfChild([&work] {
        if (const int error = confineToProcessGroup(); error != 0)
            return "cannot confine: " + QByteArray(std::strerror(error));
        return work();
    });
}

} // namespace

// Neither a confined process's child, nor a program that it starts, nor what
// that one starts can leave its group, whichever way it calls.
TEST(GroupConfinement, NothingThatAConfinedProcessStartsLeavesItsGroup)
{
    if (const QByteArray refused = reportWhenConfined([] { return QByteArray(); }); !refused.isEmpty())
        GTEST_SKIP() << refused.toStdString();
    for (const WayOut& way : waysOut) {
        SCOPED_TRACE(way.name);
        const QByteArray unconfined = outcomeOf(way);
        // A kernel that runs no 32-bit programs kills the caller, confined or not.
        if (unconfined.isEmpty())
            continue;
        EXPECT_NE(unconfined.toStdString(), "Operation not permitted");
        EXPECT_EQ(reportWhenConfined([&way] { return outcomeOf(way); }).toStdString(), "Operation not permitted");
    }
    const QByteArray started = reportWhenConfined([] {
        const int program = std::system("exec setsid true 2>/dev/null");
        const int programsChild = std::system("sh -c 'setsid true; exit $?' 2>/dev/null");
        return QByteArray::number(WEXITSTATUS(program)) + " " + QByteArray::number(WEXITSTATUS(programsChild));
    });
    EXPECT_EQ(started.toStdString(), "1 1");
}

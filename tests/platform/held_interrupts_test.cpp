#include "platform/held_interrupts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using zentor::platform::HeldInterrupts;

namespace {

// How a child that raises the signals in turn, holding them meanwhile,
// ends: the first only noted, a second of the same signal ending it.
int endOfAChildRaising(const std::initializer_list<int> signals)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const HeldInterrupts held;
        for (const int signalNumber : signals) {
            ::raise(signalNumber);
            if (held.received() != *signals.begin())
                ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

// The first SIGINT or SIGTERM is noted and the process goes on, whatever
// comes next but the same signal again, which ends it as it would unheld.
TEST(HeldInterrupts, TheFirstIsNotedAndTheSameSignalAgainEndsTheProcess)
{
    EXPECT_EQ(endOfAChildRaising({SIGINT}), 0);
    EXPECT_EQ(endOfAChildRaising({SIGTERM}), 0);
    EXPECT_EQ(endOfAChildRaising({SIGINT, SIGTERM}), 0);
    EXPECT_EQ(endOfAChildRaising({SIGINT, SIGINT}), -SIGINT);
    EXPECT_EQ(endOfAChildRaising({SIGTERM, SIGTERM}), -SIGTERM);
}

// Held until the process ends, the signals stay held once the object is
// gone: the first is noted and the process goes on to its end; the same
// signal again ends it.
TEST(HeldInterrupts, HeldUntilTheProcessEndsTheyOutliveTheObject)
{
    const auto endOfAChildRaisingAfterwards = [](int times, int signalNumber) {
        const pid_t child = ::fork();
        if (child == 0) {
            {
                HeldInterrupts held;
                held.holdUntilTheProcessEnds();
            }
            for (int time = 0; time < times; ++time)
                ::raise(signalNumber);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    };
    EXPECT_EQ(endOfAChildRaisingAfterwards(1, SIGINT), 0);
    EXPECT_EQ(endOfAChildRaisingAfterwards(1, SIGTERM), 0);
    EXPECT_EQ(endOfAChildRaisingAfterwards(2, SIGTERM), -SIGTERM);
}

// Nothing came: nothing is noted; the dispositions from before come back.
TEST(HeldInterrupts, GivesBackTheDispositionsFromBefore)
{
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignoring, &before), 0);
    {
        const HeldInterrupts held;
        EXPECT_EQ(held.received(), 0);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

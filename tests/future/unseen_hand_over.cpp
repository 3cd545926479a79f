#include "unseen_hand_over.h"

#include <thread>

namespace {

// Far beyond ThreadSanitizer's deepest history (history_size=7: about four
// million entries).
constexpr int forgettingCalls = 1 << 23;

// Out of line: each call is an entry and an exit in the thread's history,
// which accesses repeated to one place between two synchronisations are not.
[[gnu::noinline]] void touch(volatile int& cell, int value)
{
    cell = value;
}

} // namespace

void UnseenHandOver::forgetThenHandOver()
{
    volatile int cell = 0;
    for (int call = 0; call < forgettingCalls; ++call)
        touch(cell, call);
    handed.store(true, std::memory_order_relaxed);
}

void UnseenHandOver::await() const
{
    while (!handed.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

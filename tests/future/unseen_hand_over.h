#pragma once

#include <atomic>

// A hand-over between two threads that orders nothing a thread checker can
// see, as Qt's event queue orders nothing it can see inside the system's Qt:
// what crosses is ordered only by what the work itself publishes.
class UnseenHandOver {
public:
    // On the handing thread, after it posted: first more work than
    // ThreadSanitizer keeps of one thread's history, so that what this thread
    // did before (the post among it) can no longer be shown in a report, nor
    // match a suppression by its frames. A busy thread, or one that ends among
    // many others before the receiver runs, loses it the same way.
    void forgetThenHandOver();
    // On the receiving thread.
    void await() const;

private:
    std::atomic<bool> handed{false};
};

#pragma once

namespace zentor::platform {

// A pipe that one thread writes to so that another, waiting in poll on the
// read end, wakes up.
class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int readFd() const { return fds[0]; }
    // Safe in a signal handler.
    void wake() const;
    // Empties the pipe; returns how many wake-ups it held.
    int drain() const;

private:
    int fds[2] = {-1, -1};
};

} // namespace zentor::platform

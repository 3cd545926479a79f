#pragma once

#include <QString>

#include <sys/types.h>

namespace zentor::support {

// A local user's program that holds a file open: a process of the other
// user (when the test runs as root; of the test's own user otherwise)
// that opened the file before it gave up root and then just waits; in a
// session and process group of its own, which it leads, where asked.
class ForeignHolder {
public:
    enum class Group { Parents, OwnLed };

    explicit ForeignHolder(const QString& path, Group group = Group::Parents);
    ~ForeignHolder();
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    // Whether it holds the file and has not been ended.
    bool isHolding();
    pid_t processId() const { return child; }

private:
    pid_t child = -1;
};

} // namespace zentor::support

#pragma once

#include <QString>

#include <sys/types.h>

namespace zentor::support {

// A local user's program that holds a file open: a process of the other
// user (when the test runs as root; of the test's own user otherwise)
// that opened the file before it gave up root and then just waits.
class ForeignHolder {
public:
    explicit ForeignHolder(const QString& path);
    ~ForeignHolder();
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    // Whether it holds the file and has not been ended.
    bool isHolding();

private:
    pid_t child = -1;
};

} // namespace zentor::support

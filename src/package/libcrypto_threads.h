#pragma once

namespace zentor {

// libcrypto keeps state per thread (its error queue among it) until the
// thread ends or gives it back, and cleans up after itself at exit. The
// global thread pool's threads outlive main: state left on them leaks, or is
// freed by their exit and by libcrypto's exit cleanup at once.

// Sets libcrypto up on the main thread before any pool job uses it, so that
// its exit cleanup runs after the global thread pool has ended its threads.
void initialiseLibcrypto();

// Held by a pool job that uses libcrypto, as its first local: when the job
// ends, the thread's libcrypto state goes with it.
class LibcryptoJobScope {
public:
    LibcryptoJobScope() = default;
    LibcryptoJobScope(const LibcryptoJobScope&) = delete;
    LibcryptoJobScope& operator=(const LibcryptoJobScope&) = delete;
    ~LibcryptoJobScope();
};

} // namespace zentor

#pragma once

#include <cstddef>

// The console at the level of the descriptors: whether standard output is a
// terminal, and what a console or a pipe offers on standard input without any
// buffering of our own.
namespace zentor::platform {

bool isStdoutTerminal();

// Reads up to size bytes, blocking until at least one is there. Returns the
// count, or 0 at the end of input (a read error counts as the end).
std::size_t readStandardInput(char* buffer, std::size_t size);

enum class InputWait {
    Readable, // data or the end of input: a read will not block
    Woken,    // wakeFd became readable first
    TimedOut,
};

// Waits until standard input can be read without blocking, wakeFd (if not -1)
// becomes readable, or timeoutMs passes (-1 waits without limit).
InputWait waitForStandardInput(int wakeFd, int timeoutMs);

} // namespace zentor::platform

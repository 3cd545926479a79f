#pragma once

#include <functional>
#include <optional>
#include <string>

namespace io {

// The next key code from standard input, unechoed where it is a terminal:
// 0..255, or -1 at the end of input.
int readChar();

// Reads a password key by key without echo. No value when the person gave up
// with Ctrl-C or the input ended before any key; an empty text when they
// pressed Enter at once.
std::optional<std::string> readPassword();

// The editing rules of password entry over any source of key codes: Ctrl-A
// clears, Backspace and DEL remove the last character, Enter (or a line feed,
// or the end of input after a key) ends, Ctrl-C or the end of input before
// any key gives up, printable ASCII is kept and every other code is ignored.
std::optional<std::string> collectPassword(const std::function<int()>& nextKey);

} // namespace io

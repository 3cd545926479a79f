#include "io/password_reader.h"

#include "io/standard_streams.h"
#include "platform/terminal_raw_mode.h"

namespace io {
namespace {

constexpr int endOfInput = -1;
constexpr int ctrlA = 1;
constexpr int ctrlC = 3;
constexpr int backspace = 8;
constexpr int lineFeed = 10;
constexpr int carriageReturn = 13;
constexpr int del = 127;

} // namespace

int readChar()
{
    return stdIn().readByte();
}

std::optional<std::string> readPassword()
{
    zentor::platform::TerminalRawMode noEcho;
    int lastKey = endOfInput;
    auto result = collectPassword([&lastKey] { return lastKey = readChar(); });
    // Piped input may end its lines with CR LF; the LF belongs to this line.
    if (lastKey == carriageReturn)
        stdIn().skipBufferedLineFeed();
    return result;
}

std::optional<std::string> collectPassword(const std::function<int()>& nextKey)
{
    std::string password;
    for (bool firstKey = true;; firstKey = false) {
        const int key = nextKey();
        // An input that ends before any key answers nothing: the question is
        // given up, as a login question at the end of a piped input is.
        if (key == endOfInput && firstKey)
            return std::nullopt;
        switch (key) {
        case ctrlA:
            password.clear();
            break;
        case ctrlC:
            return std::nullopt;
        case backspace:
        case del:
            if (!password.empty())
                password.pop_back();
            break;
        case carriageReturn:
        case lineFeed:
        case endOfInput:
            return password;
        default:
            if (key >= 0x20 && key <= 0x7E)
                password.push_back(static_cast<char>(key));
            break;
        }
    }
}

} // namespace io

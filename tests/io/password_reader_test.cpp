/*
 * Tests `collectPassword`, which reads key codes one at a time from a callback and edits an entry
 * until a key ends it. It returns the entry, or nothing when entry is given up. Each case serves
 * its keys in order through a lambda using `at()`, which throws past the end, so every key list
 * must stop the reader before it runs out.
 */
#include "io/password_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeysCase {
    const char* name;
    std::vector<int> keys;
    // `nullopt` means the reader gave up; an empty string is an answer that happens to be empty.
    std::optional<std::string> password;
};

TEST(PasswordReader, EditsAsTheKeysSay)
{
    // Codes used: 8 and 127 erase, 1 clears, 3 gives up, 13 and 10 end, and -1 is end of input.
    // For example, `'a',0xE4,224,0x48,255,'b',13` keeps 'a', 0x48 ('H') and 'b' to give "aHb".
    const KeysCase cases[] = {
        {.name = "backspace removes the last character", .keys = {'a', 'b', 8, 'c', 13}, .password = "ac"},
        {.name = "DEL works like backspace", .keys = {'a', 'b', 127, 13}, .password = "a"},
        {.name = "Ctrl-A clears", .keys = {'a', 1, 'b', 13}, .password = "b"},
        {.name = "backspace on nothing", .keys = {8, 'x', 13}, .password = "x"},
        {.name = "Ctrl-C gives up", .keys = {'a', 'b', 3}, .password = std::nullopt},
        {.name = "Enter at once is an empty answer", .keys = {13}, .password = ""},
        {.name = "end of input ends", .keys = {'p', 'w', -1}, .password = "pw"},
        {.name = "end of input before any key gives up", .keys = {-1}, .password = std::nullopt},
        {.name = "end of input after a cleared entry is an empty answer", .keys = {'a', 1, -1}, .password = ""},
        {.name = "a line feed ends", .keys = {'p', 10, 'x'}, .password = "p"},
        {.name = "codes above 127 are ignored", .keys = {'a', 0xE4, 224, 0x48, 255, 'b', 13}, .password = "aHb"},
        {.name = "control codes are ignored", .keys = {'a', 9, 27, 'b', 13}, .password = "ab"},
    };
    for (const KeysCase& keysCase : cases) {
        std::size_t next = 0;
        // `next` is captured by reference so each call serves the following key.
        const auto password = io::collectPassword([&] { return keysCase.keys.at(next++); });
        EXPECT_EQ(password, keysCase.password) << keysCase.name;
    }
}

} // namespace

#include "io/password_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeysCase {
    const char* name;
    std::vector<int> keys;
    std::optional<std::string> password;
};

TEST(PasswordReader, EditsAsTheKeysSay)
{
    const KeysCase cases[] = {
        {"backspace removes the last character", {'a', 'b', 8, 'c', 13}, "ac"},
        {"DEL works like backspace", {'a', 'b', 127, 13}, "a"},
        {"Ctrl-A clears", {'a', 1, 'b', 13}, "b"},
        {"backspace on nothing", {8, 'x', 13}, "x"},
        {"Ctrl-C gives up", {'a', 'b', 3}, std::nullopt},
        {"Enter at once is an empty answer", {13}, ""},
        {"end of input ends", {'p', 'w', -1}, "pw"},
        {"a line feed ends", {'p', 10, 'x'}, "p"},
        {"codes above 127 are ignored", {'a', 0xE4, 224, 0x48, 255, 'b', 13}, "aHb"},
        {"control codes are ignored", {'a', 9, 27, 'b', 13}, "ab"},
    };
    for (const KeysCase& keysCase : cases) {
        std::size_t next = 0;
        const auto password = io::collectPassword([&] { return keysCase.keys.at(next++); });
        EXPECT_EQ(password, keysCase.password) << keysCase.name;
    }
}

} // namespace

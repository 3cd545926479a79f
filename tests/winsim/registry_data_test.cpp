/*
 * Checks the registry value helpers and the path parser. registryDword, registryQword and
 * registryString turn numbers and text into typed byte arrays in Windows' little-endian and UTF-16
 * layout. decodeRegistryValue reads those arrays back and looks only at bytes that are present.
 * parseRegistryPath splits a slash-separated path into a root, a backslash-joined sub key and a
 * value name.
 */
#include "winsim/registry_data.h"
#include "qt_printers.h"
#include "winsim/registry_path.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

// Each int is narrowed to one char, so 0xe9 becomes the single byte e9.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray array;
    for (const int value : values)
        array.append(char(value));
    return array;
}

} // namespace

TEST(RegistryData, EncodesEachKindAsWindowsStoresIt)
{
    // The expected bytes are written out lowest byte first, so the file builds only on
    // little-endian hosts.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the expected bytes are little-endian");
    // 0x01020304 is stored lowest byte first: 04 03 02 01.
    EXPECT_EQ(registryDword(0x01020304), (RegistryValue{RegistryType::Dword, bytes({4, 3, 2, 1})}));
    EXPECT_EQ(registryQword(0x0102030405060708),
              (RegistryValue{RegistryType::Qword, bytes({8, 7, 6, 5, 4, 3, 2, 1})}));
    // 2 × length bytes, no terminating NUL.
    EXPECT_EQ(registryString("Ab"), (RegistryValue{RegistryType::String, bytes({'A', 0, 'b', 0})}));
    // é is the single UTF-16 unit 00e9, stored as e9 00.
    EXPECT_EQ(registryString(QString::fromUtf8("é")), (RegistryValue{RegistryType::String, bytes({0xe9, 0})}));
    // Empty text gives empty data, with no terminating NUL.
    EXPECT_EQ(registryString(""), (RegistryValue{RegistryType::String, QByteArray()}));
}

TEST(RegistryData, DecodesWithinTheStoredBytesOnly)
{
    // A Dword needs at least 4 bytes and reads only the first 4, so 01 00 00 00 09 gives 1. A
    // Qword needs 8 bytes. Text stops at the first NUL unit and drops a trailing odd byte. The
    // types given as the bare numbers 3 and 2 decode to nothing.
    const struct {
        const char* name;
        RegistryValue value;
        std::optional<RegistryData> expected;
    } cases[] = {
        {.name = "dword", .value = registryDword(7), .expected = RegistryData(quint32(7))},
        {.name = "dword of 3 bytes", .value = {RegistryType::Dword, bytes({1, 2, 3})}, .expected = std::nullopt},
        {.name = "dword of no bytes", .value = {RegistryType::Dword, {}}, .expected = std::nullopt},
        {.name = "dword of 5 bytes", .value = {RegistryType::Dword, bytes({1, 0, 0, 0, 9})},
         .expected = RegistryData(quint32(1))},
        {.name = "qword", .value = registryQword(1ull << 40), .expected = RegistryData(quint64(1ull << 40))},
        {.name = "qword of 7 bytes", .value = {RegistryType::Qword, bytes({1, 2, 3, 4, 5, 6, 7})},
         .expected = std::nullopt},
        {.name = "qword of 4 bytes", .value = {RegistryType::Qword, registryDword(5).data}, .expected = std::nullopt},
        {.name = "text", .value = registryString("Value"), .expected = RegistryData(QString("Value"))},
        {.name = "empty text", .value = registryString(""), .expected = RegistryData(QString())},
        {.name = "text with a NUL", .value = {RegistryType::String, bytes({'a', 0, 0, 0, 'b', 0})},
         .expected = RegistryData(QString("a"))},
        {.name = "text with an odd byte", .value = {RegistryType::String, bytes({'a', 0, 'b'})},
         .expected = RegistryData(QString("a"))},
        {.name = "binary", .value = {3, bytes({1, 2, 3, 4})}, .expected = std::nullopt},
        {.name = "expandable text", .value = {2, registryString("x").data}, .expected = std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(decodeRegistryValue(test.value), test.expected) << test.name;
}

// The first segment must be exactly HKLM or HKCR, with case counting. The value name is what
// follows the last slash, and the segments in between are joined with backslashes. For example,
// "HKLM/SOFTWARE/V/A/B/name" gives the sub key "SOFTWARE\V\A\B" and the value "name". A path with
// only one slash is refused.
TEST(RegistryPath, TakesRootSubKeyAndValueName)
{
    const struct {
        const char* path;
        std::optional<RegistryRoot> root;
        const char* subKey;
        const char* valueName;
    } cases[] = {
        {.path = "HKLM/SOFTWARE/V/A/B/name", .root = RegistryRoot::LocalMachine, .subKey = "SOFTWARE\\V\\A\\B",
         .valueName = "name"},
        {.path = "HKCR/a/b", .root = RegistryRoot::ClassesRoot, .subKey = "a", .valueName = "b"},
        {.path = "HKLM/SOFTWARE/V/.", .root = RegistryRoot::LocalMachine, .subKey = "SOFTWARE\\V", .valueName = "."},
        {.path = "HKLM/SOFTWARE/V/", .root = RegistryRoot::LocalMachine, .subKey = "SOFTWARE\\V", .valueName = ""},
        {.path = "HKLM//name", .root = RegistryRoot::LocalMachine, .subKey = "", .valueName = "name"},
        {.path = "HKLM/name", .root = std::nullopt, .subKey = "", .valueName = ""}, // a single "/"
        {.path = "HKLM", .root = std::nullopt, .subKey = "", .valueName = ""},
        {.path = "hklm/SOFTWARE/name", .root = std::nullopt, .subKey = "", .valueName = ""},
        {.path = "HKCU/SOFTWARE/name", .root = std::nullopt, .subKey = "", .valueName = ""},
        {.path = "/SOFTWARE/name", .root = std::nullopt, .subKey = "", .valueName = ""},
    };
    for (const auto& test : cases) {
        const auto parsed = parseRegistryPath(test.path);
        // Presence is compared first, so *test.root is read below only for accepted paths.
        ASSERT_EQ(parsed.has_value(), test.root.has_value()) << test.path;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->root, *test.root) << test.path;
        EXPECT_EQ(parsed->subKey, test.subKey) << test.path;
        EXPECT_EQ(parsed->valueName, test.valueName) << test.path;
    }
}

#include "winsim/registry_data.h"
#include "qt_printers.h"
#include "winsim/registry_path.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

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
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the expected bytes are little-endian");
    EXPECT_EQ(registryDword(0x01020304), (RegistryValue{RegistryType::Dword, bytes({4, 3, 2, 1})}));
    EXPECT_EQ(registryQword(0x0102030405060708),
              (RegistryValue{RegistryType::Qword, bytes({8, 7, 6, 5, 4, 3, 2, 1})}));
    // 2 × length bytes, no terminating NUL.
    EXPECT_EQ(registryString("Ab"), (RegistryValue{RegistryType::String, bytes({'A', 0, 'b', 0})}));
    EXPECT_EQ(registryString(QString::fromUtf8("é")), (RegistryValue{RegistryType::String, bytes({0xe9, 0})}));
    EXPECT_EQ(registryString(""), (RegistryValue{RegistryType::String, QByteArray()}));
}

TEST(RegistryData, DecodesWithinTheStoredBytesOnly)
{
    const struct {
        const char* name;
        RegistryValue value;
        std::optional<RegistryData> expected;
    } cases[] = {
        {"dword", registryDword(7), RegistryData(quint32(7))},
        {"dword of 3 bytes", {RegistryType::Dword, bytes({1, 2, 3})}, std::nullopt},
        {"dword of no bytes", {RegistryType::Dword, {}}, std::nullopt},
        {"dword of 5 bytes", {RegistryType::Dword, bytes({1, 0, 0, 0, 9})}, RegistryData(quint32(1))},
        {"qword", registryQword(1ull << 40), RegistryData(quint64(1ull << 40))},
        {"qword of 7 bytes", {RegistryType::Qword, bytes({1, 2, 3, 4, 5, 6, 7})}, std::nullopt},
        {"qword of 4 bytes", {RegistryType::Qword, registryDword(5).data}, std::nullopt},
        {"text", registryString("Value"), RegistryData(QString("Value"))},
        {"empty text", registryString(""), RegistryData(QString())},
        {"text with a NUL", {RegistryType::String, bytes({'a', 0, 0, 0, 'b', 0})}, RegistryData(QString("a"))},
        {"text with an odd byte", {RegistryType::String, bytes({'a', 0, 'b'})}, RegistryData(QString("a"))},
        {"binary", {3, bytes({1, 2, 3, 4})}, std::nullopt},
        {"expandable text", {2, registryString("x").data}, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(decodeRegistryValue(test.value), test.expected) << test.name;
}

TEST(RegistryPath, TakesRootSubKeyAndValueName)
{
    const struct {
        const char* path;
        std::optional<RegistryRoot> root;
        const char* subKey;
        const char* valueName;
    } cases[] = {
        {"HKLM/SOFTWARE/V/A/B/name", RegistryRoot::LocalMachine, "SOFTWARE\\V\\A\\B", "name"},
        {"HKCR/a/b", RegistryRoot::ClassesRoot, "a", "b"},
        {"HKLM/SOFTWARE/V/.", RegistryRoot::LocalMachine, "SOFTWARE\\V", "."},
        {"HKLM/SOFTWARE/V/", RegistryRoot::LocalMachine, "SOFTWARE\\V", ""},
        {"HKLM//name", RegistryRoot::LocalMachine, "", "name"},
        {"HKLM/name", std::nullopt, "", ""}, // a single "/"
        {"HKLM", std::nullopt, "", ""},
        {"hklm/SOFTWARE/name", std::nullopt, "", ""},
        {"HKCU/SOFTWARE/name", std::nullopt, "", ""},
        {"/SOFTWARE/name", std::nullopt, "", ""},
    };
    for (const auto& test : cases) {
        const auto parsed = parseRegistryPath(test.path);
        ASSERT_EQ(parsed.has_value(), test.root.has_value()) << test.path;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->root, *test.root) << test.path;
        EXPECT_EQ(parsed->subKey, test.subKey) << test.path;
        EXPECT_EQ(parsed->valueName, test.valueName) << test.path;
    }
}

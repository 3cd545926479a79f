#include "winsim/access_rights.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

TEST(AccessRights, WritesSingleRightsInAscendingBitOrderElseHex)
{
    const struct {
        quint32 mask;
        const char* text;
    } cases[] = {
        {0x30, "RPWP"},
        {0x04, "LC"},
        {0x34, "LCRPWP"},
        {0x000f01ff, "CCDCLCSWRPWPDTLOCRSDRCWDWO"},
        {0xa0000000, "GXGR"}, // generic execute is the lower bit
        {0x10000000, "GA"},
        {0x001f01ff, "0x1f01ff"}, // 0x1f0000 holds a bit without letters of its own
        {0x00000200, "0x200"},
        {0, ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(formatAccessRights(test.mask), test.text) << std::hex << test.mask;
}

TEST(AccessRights, ReadsLettersAndNumbers)
{
    const struct {
        const char* text;
        std::optional<quint32> mask;
    } cases[] = {
        {"RPWP", 0x30},
        {"WPRP", 0x30},
        {"FA", 0x1f01ff},
        {"KR", 0x20019},
        {"GRGX", 0xa0000000},
        {"0x1F01FF", 0x1f01ff},
        {"0x1f01ff", 0x1f01ff},
        {"983551", 0xf01ff},
        {"", 0},
        {"R", std::nullopt},
        {"RPQQ", std::nullopt},
        {"rp", std::nullopt},
        {"0xZZ", std::nullopt},
        {"0x", std::nullopt},
        {"-1", std::nullopt},
        {"4294967296", std::nullopt},
        {"1 ", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(parseAccessRights(test.text), test.mask) << test.text;
}

TEST(AccessRights, KnowsAccountsByAliasOrSid)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"AU", true},
        {"SY", true},
        {"BA", true},
        {"WD", true},
        {"S-1-5-11", true},
        {"S-1-5", true},
        {"S-1-5-21-3623811015-3361044348-30300820-1013", true},
        {"S-1-0x1234567890AB-1", true},
        {"XX", false},
        {"au", false},
        {"", false},
        {"S-2-5-11", false},
        {"S-1-5-4294967296", false},
        {"S-1-5-11-", false},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(isSecurityIdentifier(test.text), test.valid) << test.text;
}

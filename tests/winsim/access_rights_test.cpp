/*
 * These tests check the access-right helpers. formatAccessRights writes a mask as two-letter codes
 * or as hex. parseAccessRights reads codes, hex or decimal back into a mask, or into nullopt when
 * the text is invalid. isSecurityIdentifier accepts known uppercase account aliases and S-
 * identifier strings.
 */
#include "winsim/access_rights.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

// Every set bit must have letters of its own, and the letters are written lowest bit first. For
// example, 0x34 is 0x04 LC, then 0x10 RP, then 0x20 WP. If any set bit has no letters, the whole
// mask is written as lowercase hex, and 0 is written as an empty string.
TEST(AccessRights, WritesSingleRightsInAscendingBitOrderElseHex)
{
    const struct {
        quint32 mask;
        const char* text;
    } cases[] = {
        {.mask = 0x30, .text = "RPWP"},
        {.mask = 0x04, .text = "LC"},
        {.mask = 0x34, .text = "LCRPWP"},
        {.mask = 0x000f01ff, .text = "CCDCLCSWRPWPDTLOCRSDRCWDWO"},
        {.mask = 0xa0000000, .text = "GXGR"}, // generic execute is the lower bit
        {.mask = 0x10000000, .text = "GA"},
        {.mask = 0x001f01ff, .text = "0x1f01ff"}, // 0x1f0000 holds a bit without letters of its own
        {.mask = 0x00000200, .text = "0x200"},
        {.mask = 0, .text = ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(formatAccessRights(test.mask), test.text) << std::hex << test.mask;
}

TEST(AccessRights, ReadsLettersAndNumbers)
{
    // Letter order does not matter, and the hex prefix is case-insensitive. 983551 decimal is
    // 0xf01ff. The parser rejects single letters, unknown pairs, lowercase, a bare "0x", a minus
    // sign, 4294967296 (2^32) and trailing spaces.
    const struct {
        const char* text;
        std::optional<quint32> mask;
    } cases[] = {
        {.text = "RPWP", .mask = 0x30},
        {.text = "WPRP", .mask = 0x30},
        {.text = "FA", .mask = 0x1f01ff},
        {.text = "KR", .mask = 0x20019},
        {.text = "GRGX", .mask = 0xa0000000},
        {.text = "0x1F01FF", .mask = 0x1f01ff},
        {.text = "0x1f01ff", .mask = 0x1f01ff},
        {.text = "983551", .mask = 0xf01ff},
        {.text = "", .mask = 0},
        {.text = "R", .mask = std::nullopt},
        {.text = "RPQQ", .mask = std::nullopt},
        {.text = "rp", .mask = std::nullopt},
        {.text = "0xZZ", .mask = std::nullopt},
        {.text = "0x", .mask = std::nullopt},
        {.text = "-1", .mask = std::nullopt},
        {.text = "4294967296", .mask = std::nullopt},
        {.text = "1 ", .mask = std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(parseAccessRights(test.text), test.mask) << test.text;
}

TEST(AccessRights, KnowsAccountsByAliasOrSid)
{
    // The 44-character identifier has 5 subauthorities after authority 5 and is accepted. The last
    // case has 16 and is rejected. The authority may be hex, but a subauthority above 32 bits, a
    // trailing dash or a first number other than 1 is rejected.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {.text = "AU", .valid = true},
        {.text = "SY", .valid = true},
        {.text = "BA", .valid = true},
        {.text = "WD", .valid = true},
        {.text = "S-1-5-11", .valid = true},
        {.text = "S-1-5", .valid = true},
        {.text = "S-1-5-21-3623811015-3361044348-30300820-1013", .valid = true},
        {.text = "S-1-0x1234567890AB-1", .valid = true},
        {.text = "XX", .valid = false},
        {.text = "au", .valid = false},
        {.text = "", .valid = false},
        {.text = "S-2-5-11", .valid = false},
        {.text = "S-1-5-4294967296", .valid = false},
        {.text = "S-1-5-11-", .valid = false},
        {.text = "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", .valid = false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(isSecurityIdentifier(test.text), test.valid) << test.text;
}

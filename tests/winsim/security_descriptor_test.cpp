/*
 * Tests parsing and writing of security descriptor strings. Text goes through
 * SecurityDescriptor::parse and is then checked field by field, or written back with toString and
 * compared. appendAllowedEntry adds an allowing entry to the DACL. The helper parsed records a
 * non-fatal failure with the parser's message when text is refused, and hands back an empty
 * descriptor so the test can go on comparing. Malformed text is checked for its error code and for
 * a non-empty message.
 */
#include "winsim/security_descriptor.h"
#include "qt_printers.h"
#include "winsim/service_store.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

// Authenticated users may start and stop the service.
constexpr quint32 startAndStop = 0x30;

// Returns the parsed descriptor. If parsing fails, it returns a default-constructed one after an
// EXPECT failure, so the caller keeps running and fails again on its own comparison.
SecurityDescriptor parsed(const QString& text)
{
    auto descriptor = SecurityDescriptor::parse(text);
    EXPECT_TRUE(descriptor.has_value()) << text.toStdString() << ": "
                                        << (descriptor ? "" : descriptor.error().message.toStdString());
    return descriptor.value_or(SecurityDescriptor{});
}

} // namespace

TEST(SecurityDescriptor, WritesBackWhatItReads)
{
    // Covers owner and group, inheritance flags, a hex mask, numeric SIDs, an object entry with
    // two GUIDs, and a condition whose quoted strings hold parentheses and a semicolon. Also
    // covers an empty DACL, NO_ACCESS_CONTROL, an owner alone and the empty string. Each must come
    // back byte for byte.
    const QString texts[] = {
        defaultServiceSecurityDescriptor(),
        "O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;;0x1200a9;;;BU)(D;CIIO;WP;;;S-1-5-21-1-2-3-1001)S:AI(AU;SAFA;FA;;;WD)",
        "D:(OA;;CR;ab721a53-1e2f-11d0-9819-00aa0040529b;bf967aba-0de6-11d0-a285-00aa003049e2;AU)",
        R"sddl(D:(XA;;FX;;;S-1-1-0;(@User.Title == "P(M)" && (@User.Division == "Fin;ance"))))sddl",
        "D:",
        "D:NO_ACCESS_CONTROL",
        "O:SY",
        "",
    };
    for (const QString& text : texts)
        EXPECT_EQ(parsed(text).toString(), text);
}

TEST(SecurityDescriptor, WritesPartsInTheOrderOwnerGroupDaclSacl)
{
    // Parts given in any order are written as owner, group, DACL, then SACL.
    EXPECT_EQ(parsed("S:(AU;FA;RP;;;WD)D:(A;;RP;;;SY)G:SYO:BA").toString(),
              "O:BAG:SYD:(A;;RP;;;SY)S:(AU;FA;RP;;;WD)");
}

TEST(SecurityDescriptor, AppendsTheAllowedEntryAtTheEndOfTheDacl)
{
    // The SACL stays after the DACL even when it came first, and DACL flags such as P stay before
    // the new entry. The entry is appended after deny entries and beside an equal entry, with no
    // merging or reordering.
    const struct {
        const char* name;
        QString before;
        QString after;
    } cases[] = {
        {.name = "default of a new service",
         .before = defaultServiceSecurityDescriptor(),
         .after = "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLOCRRC;;;IU)"
                  "(A;;CCLCSWLOCRRC;;;SU)(A;;RPWP;;;AU)S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)"},
        {.name = "after deny entries", .before = "D:(A;;RP;;;SY)(D;;WP;;;WD)(D;;RP;;;BG)",
         .after = "D:(A;;RP;;;SY)(D;;WP;;;WD)(D;;RP;;;BG)(A;;RPWP;;;AU)"},
        {.name = "an equal entry present", .before = "D:(A;;RPWP;;;AU)", .after = "D:(A;;RPWP;;;AU)(A;;RPWP;;;AU)"},
        {.name = "empty DACL with flags, SACL first", .before = "S:(AU;FA;RP;;;WD)D:P",
         .after = "D:P(A;;RPWP;;;AU)S:(AU;FA;RP;;;WD)"},
        {.name = "owner and group kept", .before = "O:BAG:SYD:(A;;FA;;;SY)",
         .after = "O:BAG:SYD:(A;;FA;;;SY)(A;;RPWP;;;AU)"},
    };
    for (const auto& test : cases) {
        SecurityDescriptor descriptor = parsed(test.before);
        // The mask 0x30 appears as RPWP in every expected string.
        ASSERT_TRUE(descriptor.appendAllowedEntry(startAndStop, "AU")) << test.name;
        EXPECT_EQ(descriptor.toString(), test.after) << test.name;
    }
}

TEST(SecurityDescriptor, AppendingTwiceLeavesTwoEntries)
{
    SecurityDescriptor descriptor = parsed("D:(A;;RP;;;SY)");
    ASSERT_TRUE(descriptor.appendAllowedEntry(startAndStop, "AU"));
    // Reparsing the written text checks that the first appended entry survives a round trip and
    // that a second append does not merge with it.
    SecurityDescriptor again = parsed(descriptor.toString());
    ASSERT_TRUE(again.appendAllowedEntry(startAndStop, "AU"));
    EXPECT_EQ(again.toString(), "D:(A;;RP;;;SY)(A;;RPWP;;;AU)(A;;RPWP;;;AU)");
    // The numeric mask is kept as given, not only the right letters.
    EXPECT_EQ(again.dacl->entries.back().mask, startAndStop);
}

TEST(SecurityDescriptor, HasNowhereToAppendWithoutADacl)
{
    // Without a DACL, or with a NO_ACCESS_CONTROL DACL, the append reports false and the text
    // stays as it was.
    for (const QString text : {"", "O:SYG:SY", "S:(AU;FA;RP;;;WD)", "D:NO_ACCESS_CONTROL"}) {
        SecurityDescriptor descriptor = parsed(text);
        EXPECT_FALSE(descriptor.appendAllowedEntry(startAndStop, "AU")) << text.toStdString();
        EXPECT_EQ(descriptor.toString(), text);
    }
}

TEST(SecurityDescriptor, RefusesMalformedText)
{
    // The codes split the cases into three groups. Errors in the shape of the whole string are
    // surrounding whitespace, a repeated part, an unknown part or trailing text. Errors inside an
    // entry form the second group, and errors in an account or SID the third.
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {.text = "garbage", .code = 87},
        {.text = "D:(A;;RP;;;SY) ", .code = 87},
        {.text = " D:(A;;RP;;;SY)", .code = 87},
        {.text = "D:(A;;RP;;;SY)D:(A;;RP;;;SY)", .code = 87},
        {.text = "O:BAO:SY", .code = 87},
        {.text = "X:(A;;RP;;;SY)", .code = 87},
        {.text = "D:(A;;RP;;;SY)junk", .code = 87},
        {.text = "D:(A;;RP;;AU)", .code = 1336},
        {.text = "D:(A;;RP;;;AU;;)", .code = 1336},
        {.text = "D:(A;;RP;;;AU", .code = 1336},
        {.text = "D:(Q;;RP;;;AU)", .code = 1336},
        {.text = "D:(A;XX;RP;;;AU)", .code = 1336},
        {.text = "D:(A;;QQ;;;AU)", .code = 1336},
        {.text = "D:(A;;RP;not-a-guid;;AU)", .code = 1336},
        {.text = "D:(A;;RP;;;AU;(@User.Title == \"PM\"))", .code = 1336}, // a condition only on callback entries
        {.text = "D:NO_ACCESS_CONTROL(A;;RP;;;AU)", .code = 1336},
        {.text = "D:(A;;RP;;;XX)", .code = 1337},
        {.text = "D:(A;;RP;;;)", .code = 1337},
        {.text = "O:", .code = 1337},
        {.text = "O:S-1-5-11-G:SY", .code = 1337},
    };
    for (const auto& test : cases) {
        const auto descriptor = SecurityDescriptor::parse(test.text);
        ASSERT_FALSE(descriptor.has_value()) << test.text;
        EXPECT_EQ(descriptor.error().code, test.code) << test.text;
        // Every refusal must also carry a message.
        EXPECT_FALSE(descriptor.error().message.isEmpty()) << test.text;
    }
}

TEST(SecurityDescriptor, ReadsTheFieldsOfEachEntry)
{
    // 0x10 is kept as the rights text while its value fills mask; RPWP of the second entry gives
    // 0x30.
    const SecurityDescriptor descriptor = parsed("O:BAD:PAI(D;OICI;0x10;;;S-1-5-32-545)(A;;RPWP;;;AU)");
    EXPECT_EQ(descriptor.owner, "BA");
    // Absent parts are empty optionals, not empty strings.
    EXPECT_FALSE(descriptor.group.has_value());
    EXPECT_FALSE(descriptor.sacl.has_value());
    ASSERT_TRUE(descriptor.dacl.has_value());
    EXPECT_EQ(descriptor.dacl->flags, "PAI");
    ASSERT_EQ(descriptor.dacl->entries.size(), 2u);
    const AccessControlEntry& deny = descriptor.dacl->entries[0];
    EXPECT_EQ(deny.type, "D");
    EXPECT_EQ(deny.flags, "OICI");
    EXPECT_EQ(deny.rights, "0x10");
    EXPECT_EQ(deny.mask, 0x10u);
    EXPECT_EQ(deny.account, "S-1-5-32-545");
    EXPECT_EQ(descriptor.dacl->entries[1].mask, 0x30u);
}

/*
 * Checks how a cooler's four numbers become one hex id, and the diagnostic text of an Auxiliary
 * both directly and through QDebug.
 */
#include "types/auxiliary.h"

#include <gtest/gtest.h>

namespace zentor::types {
namespace {

TEST(Auxiliary, CoolerIdPacksTheFourNumbersIntoLowerCaseHex)
{
    const Auxiliary::CoolerName cooler{1, 2, 3, 360, "pump"};
    // The expected text is 1·2^40 + 2·2^32 + 3·2^16 + 360 in lower-case hex with no leading zeros.
    // 360 is 0x168, giving 10200030168.
    EXPECT_EQ(coolerIdText(cooler), "10200030168");
    EXPECT_EQ(coolerIdText(Auxiliary::CoolerName{0, 0, 0, 0xabc, ""}), "abc");
    EXPECT_EQ(coolerIdText(Auxiliary::CoolerName{}), "0");
}

TEST(Auxiliary, DiagnosticTextNamesTheDeviceOrSaysEmpty)
{
    Auxiliary auxiliary;
    EXPECT_EQ(auxiliaryText(auxiliary), "Empty aux");
    auxiliary.deviceInfo = Auxiliary::DeviceInfo{};
    auxiliary.deviceInfo->display_name = "Cooler X";
    EXPECT_EQ(auxiliaryText(auxiliary), "Dev info for Cooler X");

    QString written;
    // noquote drops QDebug's quotes, and trimmed removes its trailing space, so only the text
    // itself is compared.
    QDebug(&written).noquote() << auxiliary;
    EXPECT_EQ(written.trimmed(), "Dev info for Cooler X");
}

} // namespace
} // namespace zentor::types

/*
 * These tests check that VerifyTool judges a package's signature before it reads the payload
 * inside. They also check that signature failures come back as issues, while files that cannot be
 * read come back as errors. Each test builds a package with PackageBuilder and writes it into a
 * PackageFolder. It then verifies the package with defaultVerifier() or with a VerifyTool whose
 * public key is set directly. A VerifyTool::Result holds either Issues, which pair a check with
 * its messages and are empty when the package passes, or an Error with a numeric code and a
 * message.
 */
#include "verify_fixture.h"

#include "key_forms.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace verifytest;

namespace {

// Every signature failure below must produce exactly this single issue, with the PackageSignature
// check and one message.
const VerifyTool::Issues invalidSignature{{VerifyTool::PackageSignature, {"Invalid package signature"}}};

// Signed correctly, but its payload is no zip archive: whoever reads the
// payload fails, so a result without error proves it was never read.
PackageBuilder packageWithUnreadablePayload()
{
    // The package is signed with signingKeys().privatePem. ReadsThePayloadOnceTheSignatureMatches
    // shows that defaultVerifier() accepts this signature.
    return PackageBuilder().payload(QByteArray("no zip archive in here")).signature(signingKeys().privatePem);
}

// The helper XORs the byte with 0x20, so the byte always changes; for example 'a' (0x61) becomes
// 'A' (0x41). It seeks back after getChar because the read moved the position one byte forward.
// The ASSERTs return early from this void helper when they fail.
void flipByte(const QString& path, qint64 offset)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_TRUE(file.putChar(char(byte ^ 0x20)));
}

} // namespace

TEST(VerifyTool, AcceptsAValidPackage)
{
    PackageFolder folder;
    const QString path = folder.write(signedPackage(validPayload()));
    // Empty Issues means every enabled check passed and no error occurred.
    EXPECT_EQ(defaultVerifier().verify(path), VerifyTool::Result(VerifyTool::Issues{}));
}

// Archives of 65,535 entries or more end in zip64 records, whose offsets
// count from the archive's start, not from the package file's.
TEST(VerifyTool, AcceptsAPackageWithZip64EndRecords)
{
    PackageFolder folder;
    // This package passes only if the verifier finds the zip64 records by counting from where the
    // archive starts inside the package.
    const QString path = folder.write(signedPackage(validPayload().zip64EndRecords()));
    EXPECT_EQ(defaultVerifier().verify(path), VerifyTool::Result(VerifyTool::Issues{}));
}

// A signed package whose zip64 record declares an entry of 2^63 bytes: its
// payload cannot be judged, however well it is signed.
TEST(VerifyTool, RefusesAPayloadThatDeclaresAnImpossibleSize)
{
    PackageFolder folder;
    const QString path =
        folder.write(signedPackage(validPayload().folder("data/huge/").declaredSizes(0, quint64(1) << 63)));
    // Code 4 is the same code a payload read failure gives, so this result is only reached after
    // the signature matched.
    EXPECT_EQ(defaultVerifier().verify(path),
              VerifyTool::Result(VerifyTool::Error{4, "Invalid package structure at data/huge/"}));
}

// Every payload here is unreadable. An Error result in place of invalidSignature would therefore
// show that the payload was read even though the signature failed.
TEST(VerifyTool, JudgesAnUntrustedPackageOnItsSignatureAlone)
{
    // This is a freshly generated pair. The key is a well-formed RSA key, but it does not match
    // the key the packages are signed with.
    const QByteArray otherKey = zentor::test::generateRsaKeyPair().publicPem;
    const struct {
        const char* what;
        PackageBuilder package;
        QByteArray key;
        // An empty function leaves the written file untouched; the loop only calls damage when it
        // is set.
        std::function<void(const QString&)> damage;
    } cases[] = {
        {.what = "key of another pair", .package = packageWithUnreadablePayload(), .key = otherKey, .damage = {}},
        {.what = "changed byte in the header", .package = packageWithUnreadablePayload(),
         .key = signingKeys().publicPem, .damage = [](const QString& path) { flipByte(path, 12); }},
        {.what = "changed byte in the payload", .package = packageWithUnreadablePayload(),
         .key = signingKeys().publicPem, .damage = [](const QString& path) { flipByte(path, 16 + 8 + 3); }},
        {.what = "changed byte in the signature", .package = packageWithUnreadablePayload(),
         .key = signingKeys().publicPem, .damage = [](const QString& path) { flipByte(path, QFile(path).size() - 1); }},
        {.what = "no signature entry", .package = PackageBuilder().payload(QByteArray("no zip archive in here")),
         .key = signingKeys().publicPem, .damage = {}},
        {.what = "empty key", .package = packageWithUnreadablePayload(), .key = QByteArray(), .damage = {}},
        {.what = "PKCS#1 RSA PUBLIC KEY block", .package = packageWithUnreadablePayload(),
         .key = testkeys::pkcs1PublicKeyPem(signingKeys().privatePem), .damage = {}},
        {.what = "EC key", .package = packageWithUnreadablePayload(), .key = testkeys::ecPublicKeyPem(), .damage = {}},
        {.what = "key text that is no PEM", .package = packageWithUnreadablePayload(), .key = QByteArray("public key"),
         .damage = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFolder folder;
        const QString path = folder.write(c.package);
        // The damage is done after writing, so the stored signature still covers the original
        // bytes. The offsets are 12, 16 + 8 + 3 = 27, and the last byte of the file.
        if (c.damage)
            c.damage(path);
        // A fresh VerifyTool is used so that c.key is the only key it knows. An empty key, a
        // PKCS#1 block, an EC key and non-PEM text must all end as signature issues, not as
        // errors.
        VerifyTool tool;
        tool.setPublicKey(c.key);
        EXPECT_EQ(tool.verify(path), VerifyTool::Result(invalidSignature));
    }
}

TEST(VerifyTool, ReadsThePayloadOnceTheSignatureMatches)
{
    PackageFolder folder;
    const QString path = folder.write(packageWithUnreadablePayload());
    // This error can only come from reading the payload, so it proves the signature check passed
    // first.
    EXPECT_EQ(defaultVerifier().verify(path), VerifyTool::Result(VerifyTool::Error{4, "Can't open zip archive"}));
}

TEST(VerifyTool, ChecksTheSignatureOnlyWhenItsCheckIsOn)
{
    PackageFolder folder;
    // The package has no signature entry at all.
    const QString path = folder.write(PackageBuilder().payload(validPayload()));
    VerifyTool tool = defaultVerifier();
    EXPECT_EQ(tool.verify(path), VerifyTool::Result(invalidSignature));
    // The switch is flipped on the same tool, so the only thing that differs between the two calls
    // is whether the check is enabled.
    tool.setCheckEnabled(VerifyTool::PackageSignature, false);
    EXPECT_EQ(tool.verify(path), VerifyTool::Result(VerifyTool::Issues{}));
}

TEST(VerifyTool, ReportsAFileItCannotReadAsAnError)
{
    PackageFolder folder;
    // This file holds plain text, not a package container.
    const QString notAContainer = folder.path("notes_1.0.0_any.zentor");
    QFile file(notAContainer);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some text");
    file.close();
    // The package is validly signed, but one entry has a corrupt CRC, so the failure shows up only
    // while the payload is read.
    const QString corruptEntry = folder.write(
        signedPackage(validPayload().dataFile("InstallDirectory/bad.bin", QByteArray(1000, 'x')).corruptCrc()));

    // Both verifiers must report these read failures the same way, whichever checks they were
    // built with.
    for (VerifyTool tool : {defaultVerifier(), verifierWithOnly({})}) {
        EXPECT_EQ(tool.verify(notAContainer), VerifyTool::Result(VerifyTool::Error{2, "Invalid format tag"}));
        EXPECT_EQ(tool.verify(folder.path("missing.zentor")), VerifyTool::Result(VerifyTool::Error{2, "Can't open device"}));
        const VerifyTool::Result damaged = tool.verify(corruptEntry);
        ASSERT_TRUE(std::holds_alternative<VerifyTool::Error>(damaged));
        // Only the code is compared here, not the message.
        EXPECT_EQ(std::get<VerifyTool::Error>(damaged).code, 4);
    }
}

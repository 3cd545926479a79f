/*
 * Tests RSAVerifySignature, which reads a byte range from a QIODevice and checks an RSA signature
 * over it with a PEM public key. makeSignedBytes builds a fresh container-like input for each
 * case, verifyBytes runs the check over its signed range, and the cases alter one part and expect
 * either a bool (matches or not) or an Error with a code and message. Other tests cover a range
 * that does not start at zero, failing devices, key texts of the wrong form, and whether the
 * OpenSSL error queue is empty afterwards.
 */
#include "verify/signature_check.h"

#include "key_forms.h"
#include "verify_fixture.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <functional>

using pkgverify::RSAVerifySignature;
using verifytest::signingKeys;

namespace {

// A container-shaped byte string: a 16-byte header, a payload that spans
// several read chunks without filling the last, then the signature entry,
// which lies outside the signed range.
struct SignedBytes {
    QByteArray bytes;
    // Offset just past the last signed byte: 16 + 5000 = 5016; everything from here on is the
    // unsigned signature entry.
    quint64 signedEnd = 0;
    QByteArray signature;
    QByteArray publicKeyPem;
};

QByteArray sign(const QByteArray& data)
{
    return zentor::test::signSha512(signingKeys().privatePem, data);
}

SignedBytes makeSignedBytes()
{
    SignedBytes result;
    // The length is given so the embedded zero bytes are kept; without it QByteArray would stop at
    // the first NUL.
    result.bytes = QByteArray("zentor_10\0\3\0\0\0\0\0", 16);
    for (int i = 0; i < 5000; ++i)
        result.bytes.append(char(QRandomGenerator::global()->bounded(256)));
    result.signedEnd = quint64(result.bytes.size());
    result.signature = sign(result.bytes);
    // The entry written after signedEnd holds the signature, so the check only succeeds when the
    // verifier stops at signedEnd.
    result.bytes.append(QByteArray("\x03\x02\0\0\0\0\0\0", 8)).append(result.signature);
    result.publicKeyPem = signingKeys().publicPem;
    return result;
}

std::variant<pkgverify::Error, bool> verifyBytes(const SignedBytes& input)
{
    // QBuffer needs a non-const QByteArray, and the input is const, so the bytes are copied.
    QByteArray bytes = input.bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return RSAVerifySignature(&device, 0, input.signedEnd, input.publicKeyPem, input.signature);
}

// A failed ASSERT here returns only from this helper, so the caller's later checks still run.
void expectError(const std::variant<pkgverify::Error, bool>& result, int code, const QString& message)
{
    ASSERT_TRUE(std::holds_alternative<pkgverify::Error>(result));
    EXPECT_EQ(std::get<pkgverify::Error>(result).code, code);
    EXPECT_EQ(std::get<pkgverify::Error>(result).message, message);
}

// Claims to be sequential, so seeking in it fails; every read or write fails too.
class SequentialDevice : public QIODevice {
public:
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

void flipBit(QByteArray& bytes, int index)
{
    // Toggles the lowest bit, so exactly one bit of the byte changes.
    bytes[index] = char(bytes[index] ^ 0x01);
}

} // namespace

TEST(SignatureCheck, AcceptsAMatchingSignatureAndStopsAtTheEndOfTheRange)
{
    const SignedBytes input = makeSignedBytes();
    QByteArray bytes = input.bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const auto result = RSAVerifySignature(&device, 0, input.signedEnd, input.publicKeyPem, input.signature);
    ASSERT_TRUE(std::holds_alternative<bool>(result));
    EXPECT_TRUE(std::get<bool>(result));
    // After the check the device sits at 5016, so the signature entry after the range was not
    // read.
    EXPECT_EQ(quint64(device.pos()), input.signedEnd);
}

TEST(SignatureCheck, JudgesAlteredInputs)
{
    // A second, unrelated pair whose public key cannot match signatures made with signingKeys.
    const zentor::test::RsaKeyPair otherKeys = zentor::test::generateRsaKeyPair();
    const struct {
        const char* what;
        std::function<void(SignedBytes&)> alter;
        bool matches;
    } cases[] = {
        {.what = "key of another pair", .alter = [&](SignedBytes& in) { in.publicKeyPem = otherKeys.publicPem; },
         .matches = false},
        {.what = "bit in the header", .alter = [](SignedBytes& in) { flipBit(in.bytes, 11); }, .matches = false},
        {.what = "bit in the payload", .alter = [](SignedBytes& in) { flipBit(in.bytes, 4000); }, .matches = false},
        {.what = "last signed byte", .alter = [](SignedBytes& in) { flipBit(in.bytes, int(in.signedEnd) - 1); },
         .matches = false},
        {.what = "bit in the signature", .alter = [](SignedBytes& in) { flipBit(in.signature, 100); },
         .matches = false},
        {.what = "empty signature", .alter = [](SignedBytes& in) { in.signature.clear(); }, .matches = false},
        {.what = "signature one byte short", .alter = [](SignedBytes& in) { in.signature.chop(1); }, .matches = false},
        {.what = "byte of the signature entry (not signed)",
         .alter = [](SignedBytes& in) { flipBit(in.bytes, int(in.signedEnd) + 2); }, .matches = true},
    };
    // Each case starts from fresh bytes so alterations never add up; indexes 11, 4000 and 5015 lie
    // in the signed range, while 5018 lies in the unsigned entry and still matches. An empty or
    // shortened signature is still a bool false, not an Error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SignedBytes input = makeSignedBytes();
        c.alter(input);
        const auto result = verifyBytes(input);
        ASSERT_TRUE(std::holds_alternative<bool>(result));
        EXPECT_EQ(std::get<bool>(result), c.matches);
    }
}

TEST(SignatureCheck, RefusesKeyTextsThatAreNotAnRsaSubjectPublicKeyInfo)
{
    const struct {
        const char* what;
        QByteArray pem;
    } cases[] = {
        {.what = "empty", .pem = QByteArray()},
        {.what = "not PEM", .pem = QByteArray("hello")},
        {.what = "PKCS#1 RSA PUBLIC KEY block", .pem = testkeys::pkcs1PublicKeyPem(signingKeys().privatePem)},
        {.what = "EC key", .pem = testkeys::ecPublicKeyPem()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SignedBytes input = makeSignedBytes();
        input.publicKeyPem = c.pem;
        // Every unsuitable key text, whether empty, not PEM, PKCS#1 or EC, gives the same code 3
        // and message, and loadPublicKey refuses it as well.
        expectError(verifyBytes(input), 3, "Can't allocate memory for public key");
        EXPECT_FALSE(pkgverify::loadPublicKey(c.pem));
    }
    // Confirms the PKCS#1 case really is the differently labelled block, so its refusal above is
    // about the key's form.
    EXPECT_TRUE(testkeys::pkcs1PublicKeyPem(signingKeys().privatePem).startsWith("-----BEGIN RSA PUBLIC KEY-----"));
}

TEST(SignatureCheck, VerifiesTheGivenRangeOnly)
{
    SignedBytes input = makeSignedBytes();
    const quint64 begin = 100;
    const quint64 end = 3000;
    // Signs bytes 100 to 2999 only (2900 bytes), so success shows the verifier seeks to begin and
    // stops at end.
    input.signature = sign(input.bytes.mid(int(begin), int(end - begin)));
    QBuffer device(&input.bytes);
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(std::get<bool>(RSAVerifySignature(&device, begin, end, input.publicKeyPem, input.signature)), true);
    // An empty range verifies the signature over the empty input.
    const QByteArray emptySignature = sign(QByteArray());
    // With begin equal to end nothing is read, and the device's earlier position does not matter.
    EXPECT_EQ(std::get<bool>(RSAVerifySignature(&device, end, end, input.publicKeyPem, emptySignature)), true);
}

TEST(SignatureCheck, ReportsDeviceFailures)
{
    SignedBytes input = makeSignedBytes();
    // The end lies past the data, so reading runs short and gives code 2.
    input.signedEnd = quint64(input.bytes.size()) + 1;
    expectError(verifyBytes(input), 2, "Failed to read from the device");

    SequentialDevice sequential;
    sequential.open(QIODevice::ReadOnly);
    // A sequential device fails at the seek to begin, before anything is read, also with code 2.
    expectError(RSAVerifySignature(&sequential, 0, 10, input.publicKeyPem, input.signature), 2,
                "Failed to seek() in the device");
}

TEST(SignatureCheck, LeavesTheOpenSslErrorQueueEmpty)
{
    SignedBytes input = makeSignedBytes();
    // PEM armour around a body that is no usable key, so loading fails and leaves OpenSSL errors
    // behind unless the verifier clears them.
    input.publicKeyPem = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
    ASSERT_TRUE(std::holds_alternative<pkgverify::Error>(verifyBytes(input)));
    EXPECT_EQ(ERR_peek_error(), 0ul);

    input = makeSignedBytes();
    // A signature of the right length but wrong content gives false, not an Error, and must leave
    // no queued error either.
    input.signature = QByteArray(input.signature.size(), 'x');
    ASSERT_FALSE(std::get<bool>(verifyBytes(input)));
    EXPECT_EQ(ERR_peek_error(), 0ul);
}

#pragma once

#include <QByteArray>

namespace zentor::test {

// An RSA key pair made in memory at test time; no key is ever committed.
struct RsaKeyPair {
    // PKCS#8 PEM ("BEGIN PRIVATE KEY").
    QByteArray privatePem;
    // SubjectPublicKeyInfo PEM ("BEGIN PUBLIC KEY"), the form packages are
    // verified with.
    QByteArray publicPem;
};

// Generation takes a noticeable fraction of a second; share a pair across
// the tests of a suite where that helps.
RsaKeyPair generateRsaKeyPair(int bits = 2048);

// The private half of the key pair that the build made and whose public half
// the program embeds; empty when the build embeds a release key instead.
QByteArray developmentSigningKey();

// RSASSA-PKCS1-v1_5 signature over the SHA-512 digest of the data; empty
// when the key cannot be read.
QByteArray signSha512(const QByteArray& privatePem, const QByteArray& data);

} // namespace zentor::test

#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

namespace zentor::test {

// A certificate with its private key.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Certificates made once per process with fresh keys: a test authority, a
// server identity for 127.0.0.1 and localhost signed by it, and a
// self-signed identity for another host name that nobody trusts.
struct TestCertificates {
    QSslCertificate authority;
    QByteArray authorityPem;
    TlsIdentity trustedServer;
    TlsIdentity untrustedServer;
};

const TestCertificates& testCertificates();

} // namespace zentor::test

#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QtGlobal>

#include <memory>

namespace zentor::test {
namespace {

// Deleters let std::unique_ptr release OpenSSL objects with their own free functions instead of
// delete.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// Turns every failed setup step into a fatal abort, so the helpers below return only when their
// objects were actually made.
void require(bool condition, const char* what)
{
    if (!condition)
        qFatal("Test certificates: %s", what);
}

// A new elliptic-curve key on the P-256 curve for each call, so no two identities in a run share a
// key; EVP_EC_gen yields null on failure.
Key makeKey()
{
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EC key generation failed");
    return key;
}

void addExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value)
{
    // Builds the extension from its config-string form, such as "critical,CA:TRUE", with the
    // context supplying issuer and subject; X509_add_ext stores a copy, so the local one is freed
    // right after.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    require(extension != nullptr, "bad certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// What differs between the certificates: the CN, whether it may sign others, and an optional
// subjectAltName in OpenSSL config syntax.
struct CertificateRequest {
    const char* commonName;
    bool authority = false;
    const char* alternativeNames = nullptr;
};

// Signed by the issuer, or by its own key when there is none.
Certificate makeCertificate(const CertificateRequest& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    require(certificate != nullptr, "X509_new failed");
    X509* raw = certificate.get();
    // Version value 2 means X.509 v3, which the extensions added below require.
    X509_set_version(raw, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 64-bit random serial positive when it is read as a signed
    // ASN.1 integer.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(raw));
    BN_free(number);
    // Valid from one hour ago to thirty days ahead, so a small clock difference cannot make a
    // fresh certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(raw), -3600);
    X509_gmtime_adj(X509_getm_notAfter(raw), 30L * 24 * 3600);
    X509_set_pubkey(raw, key);
    X509_NAME* name = X509_get_subject_name(raw);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zentor tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.commonName), -1, -1, 0);
    // Without an issuer, the subject name doubles as the issuer name, which makes the certificate
    // self-signed.
    X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : raw, raw, nullptr, nullptr, 0);
    // Authorities get keyCertSign so they can sign the server certificate; leaf certificates are
    // limited to TLS server use.
    addExtension(raw, &context, NID_basic_constraints, request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(raw, &context, NID_key_usage,
                 request.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyAgreement");
    addExtension(raw, &context, NID_subject_key_identifier, "hash");
    if (!request.authority)
        addExtension(raw, &context, NID_ext_key_usage, "serverAuth");
    if (request.alternativeNames)
        addExtension(raw, &context, NID_subject_alt_name, request.alternativeNames);
    // Signed with the issuer's key when there is one, and otherwise with the certificate's own
    // key.
    require(X509_sign(raw, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "certificate signing failed");
    return certificate;
}

QByteArray fromBio(BIO* bio)
{
    char* data = nullptr;
    // The returned pointer points into the BIO's buffer; the QByteArray constructor copies those
    // bytes, so the result outlives the BIO that the caller frees.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<int>(size));
}

QByteArray certificatePem(X509* certificate)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate export failed");
    return fromBio(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "key export failed");
    return fromBio(bio.get());
}

TlsIdentity identity(X509* certificate, EVP_PKEY* key)
{
    // The PEM round trip hands the OpenSSL objects to Qt; the key is read as an unencrypted EC
    // private key, which matches the absent cipher in keyPem.
    TlsIdentity result{QSslCertificate(certificatePem(certificate), QSsl::Pem),
                       QSslKey(keyPem(key), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    require(!result.certificate.isNull() && !result.key.isNull(), "Qt refused a generated identity");
    return result;
}

TestCertificates makeCertificates()
{
    const Key authorityKey = makeKey();
    const Certificate authority =
        makeCertificate({"zentor test authority", true, nullptr}, authorityKey.get(), nullptr, nullptr);
    const Key serverKey = makeKey();
    const Certificate server = makeCertificate({"127.0.0.1", false, "IP:127.0.0.1,DNS:localhost"},
                                               serverKey.get(), authority.get(), authorityKey.get());
    const Key untrustedKey = makeKey();
    // Self-signed and not chained to the authority, so a client that trusts only the authority
    // rejects it.
    const Certificate untrusted =
        makeCertificate({"untrusted.invalid", false, "DNS:untrusted.invalid"}, untrustedKey.get(), nullptr, nullptr);

    TestCertificates result;
    result.authorityPem = certificatePem(authority.get());
    // Keeps both the PEM text and the parsed certificate, for tests that need either form.
    result.authority = QSslCertificate(result.authorityPem, QSsl::Pem);
    result.trustedServer = identity(server.get(), serverKey.get());
    result.untrustedServer = identity(untrusted.get(), untrustedKey.get());
    return result;
}

} // namespace

const TestCertificates& testCertificates()
{
    // A function-local static is initialised once, on the first call and thread-safely, so key
    // generation runs only in processes that ask for it.
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

} // namespace zentor::test

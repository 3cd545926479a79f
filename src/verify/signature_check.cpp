/*
 * Loads an RSA public key from PEM text and verifies a SHA-512 signature over a byte range of a
 * device. RSAVerifySignature seeks the device, loads the key, feeds the range to a digest-verify
 * context in fixed chunks, then finishes with the signature. Each libcrypto object is owned by a
 * unique_ptr with its own free function. An ErrorQueueGuard in both entry points clears the
 * thread's error queue on every return.
 */
#include "verify/signature_check.h"

#include <QIODevice>
#include <QObject>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <limits>

namespace pkgverify {

namespace {

// Also sizes the stack buffer. It is quint64 so that std::min with end minus position compares one
// type.
constexpr quint64 chunkSize = 1024;

// Failed libcrypto calls leave entries in the calling thread's error queue;
// pool threads are reused, so a later, unrelated call must not find them.
class ErrorQueueGuard {
public:
    ErrorQueueGuard() = default;
    ErrorQueueGuard(const ErrorQueueGuard&) = delete;
    ErrorQueueGuard& operator=(const ErrorQueueGuard&) = delete;
    ~ErrorQueueGuard() { ERR_clear_error(); }
};

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct OpenSslDeleter {
    void operator()(void* memory) const { OPENSSL_free(memory); }
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

Error cryptoError(const QString& message)
{
    return Error{3, message};
}

} // namespace

void PublicKeyDeleter::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

PublicKey loadPublicKey(const QByteArray& pem)
{
    const ErrorQueueGuard errorQueueGuard;
    // The BIO reads pem's bytes in place, and pem outlives it within this call.
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio)
        return {};
    // PEM_read_bio_PUBKEY of OpenSSL 3 also decodes a PKCS#1 "RSA PUBLIC KEY"
    // block; only a "PUBLIC KEY" block (SubjectPublicKeyInfo) is a key here.
    unsigned char* der = nullptr;
    long derSize = 0;
    char* blockName = nullptr;
    // Asking for PEM_STRING_PUBLIC accepts only a "PUBLIC KEY" block. The decoded bytes and the
    // block name are allocated here and freed by the owners below.
    if (PEM_bytes_read_bio(&der, &derSize, &blockName, PEM_STRING_PUBLIC, bio.get(), nullptr, nullptr) != 1)
        return {};
    const std::unique_ptr<unsigned char, OpenSslDeleter> derOwner(der);
    const std::unique_ptr<char, OpenSslDeleter> blockNameOwner(blockName);
    const unsigned char* cursor = der;
    PublicKey key(d2i_PUBKEY(nullptr, &cursor, derSize));
    // d2i_PUBKEY moves the cursor past what it decoded. Any bytes left after the key refuse the
    // block, as does a key of another type.
    if (!key || cursor != der + derSize || !EVP_PKEY_is_a(key.get(), "RSA"))
        return {};
    return key;
}

std::variant<Error, bool> RSAVerifySignature(QIODevice* device, quint64 begin, quint64 end,
                                             const QByteArray& publicKeyPem, const QByteArray& signature)
{
    const ErrorQueueGuard errorQueueGuard;
    // A begin above the qint64 maximum is refused before the cast could make it negative.
    if (!device || begin > quint64(std::numeric_limits<qint64>::max()) || !device->seek(qint64(begin)))
        return Error{2, QStringLiteral("Failed to seek() in the device")};

    const PublicKey key = loadPublicKey(publicKeyPem);
    if (!key)
        return cryptoError(QObject::tr("Can't allocate memory for public key"));

    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha512(), nullptr, key.get()) != 1)
        return cryptoError(QObject::tr("EVP_DigestVerifyInit error"));

    std::array<char, chunkSize> chunk;
    // The position is read back from the device after each read. If end is not above begin, the
    // loop never runs and only the empty input is verified.
    for (quint64 position = begin; position < end; position = quint64(device->pos())) {
        // For begin 0 and end 2500, the reads take 1024, 1024 and then 452 bytes.
        const qint64 wanted = qint64(std::min(end - position, chunkSize));
        if (device->read(chunk.data(), wanted) != wanted)
            return Error{2, QStringLiteral("Failed to read from the device")};
        if (EVP_DigestVerifyUpdate(context.get(), chunk.data(), size_t(wanted)) != 1)
            return cryptoError(QObject::tr("EVP_DigestVerifyUpdate error"));
    }

    // 1 means the signature matches and 0 means it does not; any other result is a libcrypto
    // failure.
    const int verdict = EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                              size_t(signature.size()));
    if (verdict == 1)
        return true;
    if (verdict == 0)
        return false;
    return cryptoError(QObject::tr("EVP_DigestVerifyFinal error"));
}

} // namespace pkgverify

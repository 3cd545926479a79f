/*
 * Makes RSA key pairs in memory with OpenSSL and signs data with SHA-512, for tests that need keys
 * and signatures as PEM text and byte arrays. Every OpenSSL object is held in Owned, a unique_ptr
 * whose deleter Free chooses the matching free function by overload, so each return releases what
 * was made. Key generation stops the run with qFatal on any failure, while signing returns an
 * empty array instead. developmentSigningKey reads its key file once and keeps the bytes for the
 * rest of the process.
 */
#include "packages/rsa_keys.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace zentor::test {

namespace {

// One call operator per OpenSSL type, so Owned<T> reaches the right free function through overload
// resolution on the pointer type.
struct Free {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

// BIO_get_mem_data points data at the memory BIO's own buffer and returns its length; building the
// QByteArray copies those bytes, so the result stays valid after the BIO is freed.
QByteArray bioContents(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

} // namespace

RsaKeyPair generateRsaKeyPair(int bits)
{
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1
        || EVP_PKEY_keygen(context.get(), &generated) != 1)
        qFatal("generateRsaKeyPair: key generation failed");
    // generated is taken into ownership only here, after all three calls succeeded, so a failed
    // generation leaves nothing to free.
    Owned<EVP_PKEY> key(generated);

    Owned<BIO> privateBio(BIO_new(BIO_s_mem()));
    Owned<BIO> publicBio(BIO_new(BIO_s_mem()));
    // The private key is written without encryption (null cipher and password callback), so
    // reading it back needs no passphrase.
    if (PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
        qFatal("generateRsaKeyPair: writing the PEM failed");
    return RsaKeyPair{bioContents(privateBio.get()), bioContents(publicBio.get())};
}

QByteArray signSha512(const QByteArray& privatePem, const QByteArray& data)
{
    Owned<BIO> bio(BIO_new_mem_buf(privatePem.constData(), int(privatePem.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    // EVP_DigestSign is called twice: first with a null buffer, which only sets size to the
    // signature length, and then into a buffer of that size; the second call stores the length
    // actually written, which the resize keeps, e.g. 256 bytes for a 2048-bit key.
    size_t size = 0;
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha512(), nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                          size_t(data.size()))
               != 1)
        return {};
    QByteArray signature(int(size), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()))
        != 1)
        return {};
    signature.resize(int(size));
    return signature;
}

QByteArray developmentSigningKey()
{
    // A function-local static is initialised once, so the file is read on the first call only; an
    // unopenable file gives an empty array, and that empty result is kept too.
    static const QByteArray key = [] {
        QFile file(QStringLiteral(ZENTOR_DEVELOPMENT_SIGNING_KEY));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return key;
}

} // namespace zentor::test

#include "key_forms.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace testkeys {

namespace {

struct Free {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(OSSL_ENCODER_CTX* encoder) const { OSSL_ENCODER_CTX_free(encoder); }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

QByteArray encodePublicHalf(EVP_PKEY* key, const char* structure)
{
    Owned<OSSL_ENCODER_CTX> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM", structure, nullptr));
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!encoder || !bio || OSSL_ENCODER_to_bio(encoder.get(), bio.get()) != 1)
        throw std::runtime_error("encoding a public key failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

} // namespace

QByteArray pkcs1PublicKeyPem(const QByteArray& rsaPrivatePem)
{
    Owned<BIO> bio(BIO_new_mem_buf(rsaPrivatePem.constData(), int(rsaPrivatePem.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        throw std::runtime_error("reading the private key failed");
    return encodePublicHalf(key.get(), "type-specific");
}

QByteArray ecPublicKeyPem()
{
    Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        throw std::runtime_error("EC key generation failed");
    return encodePublicHalf(key.get(), "SubjectPublicKeyInfo");
}

} // namespace testkeys

/*
 * Test helpers that use OpenSSL to generate RSA and EC keys, write their public keys as PEM in two
 * structures, and sign data with SHA-512. Every OpenSSL failure becomes a std::runtime_error
 * through require, so the helpers return plain values. Keys are held in Key, whose KeyDeleter
 * frees them with EVP_PKEY_free.
 */
#include "test_keys.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace testkeys {

namespace {

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

QByteArray drain(BIO* bio)
{
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer; the QByteArray copies it before the
    // caller frees the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

QByteArray encodePublicKey(EVP_PKEY* key, const char* structure)
{
    // Only the public part is encoded as PEM; structure picks SubjectPublicKeyInfo ("BEGIN PUBLIC
    // KEY") or the type-specific form, which for RSA is the PKCS#1 "BEGIN RSA PUBLIC KEY" block.
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM", structure, nullptr),
        &OSSL_ENCODER_CTX_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // The && chain runs the encoding only once both the encoder and the BIO exist.
    require(encoder && bio && OSSL_ENCODER_to_bio(encoder.get(), bio.get()) == 1, "public key encoding failed");
    return drain(bio.get());
}

} // namespace

void KeyDeleter::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

Key generateRsaKey(unsigned bits)
{
    // For "RSA" the key size is read as a size_t variadic argument, so it must be converted from
    // unsigned.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(bits)));
    require(bool(key), "RSA key generation failed");
    return key;
}

Key generateEcKey()
{
    // For "EC" the variadic argument is the curve name.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(bool(key), "EC key generation failed");
    return key;
}

QByteArray subjectPublicKeyInfoPem(EVP_PKEY* key)
{
    return encodePublicKey(key, "SubjectPublicKeyInfo");
}

QByteArray pkcs1PublicKeyPem(EVP_PKEY* key)
{
    return encodePublicKey(key, "type-specific");
}

QByteArray signSha512(EVP_PKEY* privateKey, const QByteArray& data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    require(context && EVP_DigestSignInit(context.get(), nullptr, EVP_sha512(), nullptr, privateKey) == 1,
            "signing set-up failed");
    require(EVP_DigestSignUpdate(context.get(), data.constData(), size_t(data.size())) == 1, "signing failed");
    size_t size = 0;
    // The first call with a null buffer only reports a size, which may be larger than needed; the
    // second writes the signature, and resize trims to the length it really wrote.
    require(EVP_DigestSignFinal(context.get(), nullptr, &size) == 1, "signing failed");
    QByteArray signature(int(size), '\0');
    require(EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size) == 1,
            "signing failed");
    signature.resize(int(size));
    return signature;
}

} // namespace testkeys

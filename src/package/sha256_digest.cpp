/*
 * Wraps an OpenSSL digest context set to SHA-256: the constructor creates and initialises it,
 * addData feeds it, and result finalises it; any OpenSSL failure ends the process through qFatal.
 */
#include "package/sha256_digest.h"

#include <openssl/evp.h>

namespace zentor {

void Sha256Digest::ContextDeleter::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Digest::Sha256Digest() : context(EVP_MD_CTX_new())
{
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        qFatal("Failed to set up a SHA-256 digest.");
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::addData(const char* data, qint64 length)
{
    if (EVP_DigestUpdate(context.get(), data, size_t(length)) != 1)
        qFatal("Failed to update a SHA-256 digest.");
}

QByteArray Sha256Digest::result()
{
    // Sized for OpenSSL's largest digest, then cut to the length it reports, 32 bytes for SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        qFatal("Failed to finish a SHA-256 digest.");
    digest.truncate(int(length));
    return digest;
}

} // namespace zentor

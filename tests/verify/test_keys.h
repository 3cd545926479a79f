#pragma once

#include <QByteArray>

#include <openssl/types.h>

#include <memory>

namespace testkeys {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
};

using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Fresh key pairs, made at run time; nothing secret is stored anywhere.
Key generateRsaKey(unsigned bits = 2048);
Key generateEcKey();

// The public half as PEM: SubjectPublicKeyInfo ("PUBLIC KEY"), or for an RSA
// key the bare PKCS#1 block ("RSA PUBLIC KEY").
QByteArray subjectPublicKeyInfoPem(EVP_PKEY* key);
QByteArray pkcs1PublicKeyPem(EVP_PKEY* key);

// RSASSA-PKCS1-v1_5 over SHA-512, the scheme packages are signed with.
QByteArray signSha512(EVP_PKEY* privateKey, const QByteArray& data);

} // namespace testkeys

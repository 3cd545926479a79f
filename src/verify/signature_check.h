#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <openssl/types.h>

#include <memory>
#include <variant>

class QIODevice;

namespace pkgverify {

struct Error {
    int code = 0; // 2: the device could not be positioned or read; 3: a libcrypto step failed
    QString message;
};

struct PublicKeyDeleter {
    void operator()(EVP_PKEY* key) const;
};

using PublicKey = std::unique_ptr<EVP_PKEY, PublicKeyDeleter>;

// Reads an RSA public key from PEM text in SubjectPublicKeyInfo form
// ("PUBLIC KEY"). Anything else (a PKCS#1 "RSA PUBLIC KEY" block, another key
// type, no key at all) gives an empty handle.
PublicKey loadPublicKey(const QByteArray& pem);

// Verifies an RSASSA-PKCS1-v1_5 signature over SHA-512 of the bytes
// [begin, end) of a seekable device, streamed in small chunks. true: the
// signature matches; false: it does not. Leaves the device where reading
// stopped. Re-entrant; leaves nothing in the thread's OpenSSL error queue.
std::variant<Error, bool> RSAVerifySignature(QIODevice* device, quint64 begin, quint64 end,
                                             const QByteArray& publicKeyPem, const QByteArray& signature);

} // namespace pkgverify

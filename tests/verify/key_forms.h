#pragma once

#include <QByteArray>

namespace testkeys {

// Public keys in the forms the verifier must refuse, made at run time.

// The bare PKCS#1 block ("RSA PUBLIC KEY") of an RSA key pair's public half.
QByteArray pkcs1PublicKeyPem(const QByteArray& rsaPrivatePem);
// A SubjectPublicKeyInfo PEM ("PUBLIC KEY") of a fresh EC key.
QByteArray ecPublicKeyPem();

} // namespace testkeys

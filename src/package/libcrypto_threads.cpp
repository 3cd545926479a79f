/*
 * Wraps two libcrypto calls: a one-time setup that ends the process when it fails, and a
 * per-thread release when a job's scope ends.
 */
#include "package/libcrypto_threads.h"

#include <QtGlobal>

#include <openssl/crypto.h>

namespace zentor {

void initialiseLibcrypto()
{
    if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1)
        qFatal("Failed to initialise libcrypto.");
}

LibcryptoJobScope::~LibcryptoJobScope()
{
    OPENSSL_thread_stop();
}

} // namespace zentor

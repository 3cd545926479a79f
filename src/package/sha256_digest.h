#pragma once

#include <QByteArray>

#include <memory>

struct evp_md_ctx_st;

namespace zentor {

// SHA-256 over data fed in pieces. OpenSSL's implementation uses the CPU's
// SHA extensions, many times faster than Qt's portable one, and hashing is most
// of the time it takes to read a large payload.
class Sha256Digest {
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void addData(const char* data, qint64 length);
    // The 32-byte digest; the object is spent afterwards.
    QByteArray result();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context;
};

} // namespace zentor

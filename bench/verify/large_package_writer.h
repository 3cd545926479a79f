#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

struct LargePackage {
    QString path;
    QByteArray publicKeyPem;
    qint64 payloadBytes = 0; // uncompressed bytes of all files
    qint64 fileCount = 0;
};

// Writes a signed package whose payload holds about payloadMegabytes of files
// of mixed sizes (one large, some medium, many small), half of them random
// bytes and half text-like, so the archive is partly compressible. Files are
// generated and written in chunks; nothing of the payload is held whole.
// Signed with the given private key (PEM), or with a new key pair.
LargePackage writeLargePackage(const QString& folder, qint64 payloadMegabytes, const QByteArray& privateKeyPem = {});

} // namespace bench

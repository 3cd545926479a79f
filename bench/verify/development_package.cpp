/*
 * Writes the large benchmark package signed with the development key so the compiled-in key
 * accepts it; an empty key means a release key is built in, and the run stops.
 */
#include "development_package.h"

#include "packages/rsa_keys.h"

#include <QtGlobal>

#include <cstdio>

namespace bench {

LargePackage writeDevelopmentSignedPackage(const QString& folder, qint64 payloadMegabytes)
{
    const QByteArray key = zentor::test::developmentSigningKey();
    if (key.isEmpty())
        qFatal("the benchmark signs with the development key; a release key is embedded");
    std::printf("writing a package with %lld MiB of files...\n", static_cast<long long>(payloadMegabytes));
    std::fflush(stdout);
    return writeLargePackage(folder, payloadMegabytes, key);
}

} // namespace bench

#pragma once

#include "large_package_writer.h"

namespace bench {

// A large package signed with the build's development key, for benchmarks
// that hand it to the steps or the program, which check the signature
// against the key compiled in. Stops the benchmark when the build embeds a
// release key, whose private half it does not have.
LargePackage writeDevelopmentSignedPackage(const QString& folder, qint64 payloadMegabytes);

} // namespace bench

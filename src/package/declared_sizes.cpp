/*
 * Adds up the sizes that a package's zip entries declare. An entry is refused when either of its
 * sizes exceeds qint64, or when it would overflow a running total; entries under "data/" also
 * count toward dataSize.
 */
#include "package/declared_sizes.h"

#include <quazip/quazipfileinfo.h>

#include <limits>

namespace zentor {

namespace {

constexpr quint64 largestSize = quint64(std::numeric_limits<qint64>::max());

bool addsUp(qint64 sum, qint64 size)
{
    // Written as a subtraction so the check itself cannot overflow; for example, with sum at max
    // minus 10, a size of 11 fails.
    return size <= std::numeric_limits<qint64>::max() - sum;
}

} // namespace

std::optional<QString> DeclaredSizes::add(const QuaZipFileInfo64& info)
{
    const QString refused = QStringLiteral("Invalid package structure at %1").arg(info.name);
    if (info.compressedSize > largestSize || info.uncompressedSize > largestSize)
        return refused;
    const qint64 size = qint64(info.uncompressedSize);
    const bool isData = info.name.startsWith(QLatin1String("data/"));
    // Both totals are checked before either one changes, so a refused entry leaves them untouched.
    if (!addsUp(totalSize, size) || (isData && !addsUp(dataSize, size)))
        return refused;
    totalSize += size;
    if (isData)
        dataSize += size;
    return std::nullopt;
}

} // namespace zentor

#include "types/repository_package.h"

#include <cmath>

namespace zentor::repocomm {

std::optional<quint64> sizeFromNumber(double number)
{
    const double whole = std::trunc(number);
    // 2^64 is exact as a double; everything from there on does not fit.
    if (!std::isfinite(whole) || whole < 0 || whole >= 18446744073709551616.0)
        return std::nullopt;
    return static_cast<quint64>(whole);
}

bool operator==(const RepositoryPackage& left, const RepositoryPackage& right)
{
    return static_cast<const types::PackageProperties&>(left)
               == static_cast<const types::PackageProperties&>(right)
        && left.url == right.url;
}

} // namespace zentor::repocomm

/*
 * Two packages are equal when their inherited properties compare equal and their package file URLs
 * match.
 */
#include "repocomm/repository_package.h"

namespace zentor::repocomm {

bool operator==(const RepositoryPackage& left, const RepositoryPackage& right)
{
    return static_cast<const types::PackageProperties&>(left)
               == static_cast<const types::PackageProperties&>(right)
        && left.url == right.url;
}

} // namespace zentor::repocomm

/*
 * Helpers for plan data: a comma-joined text of package names for messages, and a PlannedDownload
 * built from an offered repository package.
 */
#include "resolve/calculation_result.h"

namespace zentor::step {

QString joinPackageNames(const PackageNames& names)
{
    if (names.isEmpty())
        return QString();
    QString joined = names.constFirst();
    // Starts after the first name, so {a, b, c} gives "a, b, c" and a single name is returned as
    // it is.
    for (auto name = names.cbegin() + 1; name != names.cend(); ++name)
        joined += QStringLiteral(", ") + *name;
    return joined;
}

PlannedDownload plannedDownloadOf(const repocomm::RepositoryPackage& offered)
{
    return {.url = offered.url,
            .version = offered.version,
            .architecture = offered.architecture,
            .downloadSize = offered.downloadSize};
}

} // namespace zentor::step

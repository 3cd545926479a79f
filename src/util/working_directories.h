#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace zentor::util {

// The error text for the restriction results of the installation and the
// temporary directory (no value: the test could not be made) in an elevated or
// ordinary process; empty when the directories may be used.
QString workingDirectoriesError(std::optional<bool> installRestricted, std::optional<bool> tempRestricted,
                                bool elevated);

// Tests both directories and the process, logs the results and returns the
// error text as workingDirectoriesError decides it; in an elevated process,
// a directory that is not restricted is named after it, with why (see
// unrestrictedCause).
QString workingDirectoriesRestrictedError(const QString& tempDirectory, const QString& installDirectory);

// Why the user this process runs as may not change the installation: the
// first of its directory and its registry that does not let that user write,
// with the system's reason: "User 65534 may not change the installation in
// "/opt/varo": "/opt/varo/zentor.registry" cannot be written (Permission
// denied)." Then, when given, the temporary directory (or the folder it
// would be made in), named as such: "The temporary directory "/srv/tmp"
// cannot be used: "/srv" cannot be written (Permission denied), aborting."
// None when the user may; what is not there refuses nothing.
std::optional<QString> installationChangeRefusal(const QString& installDirectory, const QString& tempDirectory = {});

// The check the package operations make before they touch their directories:
// an error is shown to the user as a warning on the front end, then returned.
template <typename FrontEnd>
QString checkWorkingDirectoriesRestricted(const std::shared_ptr<FrontEnd>& io, const QString& tempDirectory,
                                          const QString& installDirectory)
{
    const QString error = workingDirectoriesRestrictedError(tempDirectory, installDirectory);
    if (!error.isEmpty())
        io->printWarning(error);
    return error;
}

} // namespace zentor::util

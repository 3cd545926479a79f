/*
 * Moves a package name between the requested and pushed lists so that it keeps the reason of the
 * installed version it replaces.
 */
#include "op/install_reason_names.h"

namespace zentor::op {

void InstallReasonNames::keepReplacedReason(const QString& name, types::InstallEventSource replaced)
{
    if (replaced == types::InstallEventSource::RepositoryPush) {
        pushed.append(name);
    } else if (replaced == types::InstallEventSource::ManualInstallation) {
        pushed.removeAll(name);
        requested.append(name);
    }
}

} // namespace zentor::op

#pragma once

#include "platform/process_status.h"

#include <QString>
#include <expected>

namespace zentor::taskrun {

// Who runs a task here: the local system account ("S-1-5-18") is root, with
// no further groups. Only a runner that is root itself runs a task as root;
// any other account is unknown on this machine. Otherwise the reason.
std::expected<platform::ProcessIdentity, QString> taskAccount(const QString& userId, unsigned runnerUser);

} // namespace zentor::taskrun

#pragma once

#include <QLoggingCategory>

namespace common::schtasks {

// "common.schtasks": the registrations and their failures.
Q_DECLARE_LOGGING_CATEGORY(lcSchTasks)

} // namespace common::schtasks

/*
 * Defines the category with debug messages off unless logging rules enable them.
 */
#include "schtasks/schtasks_log.h"

namespace common::schtasks {

Q_LOGGING_CATEGORY(lcSchTasks, "common.schtasks", QtInfoMsg)

} // namespace common::schtasks

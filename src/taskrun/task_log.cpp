/*
 * Defines the taskrun category; info and above are shown by default, debug is not.
 */
#include "taskrun/task_log.h"

namespace zentor::taskrun {

Q_LOGGING_CATEGORY(taskLog, "zentor.taskrun", QtInfoMsg)

} // namespace zentor::taskrun

#pragma once

#include <QLoggingCategory>

namespace zentor::taskrun {

// "zentor.taskrun": what the task runner does and refuses.
Q_DECLARE_LOGGING_CATEGORY(taskLog)

} // namespace zentor::taskrun

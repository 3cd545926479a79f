#pragma once

#include <QLoggingCategory>

namespace zentor::act {

// "zentor.step.act": the actions step and the per-kind executors it calls.
Q_DECLARE_LOGGING_CATEGORY(stepActLog)
// "zentor.act.win": the functions over Windows interfaces behind the executors.
Q_DECLARE_LOGGING_CATEGORY(actWinLog)
// "zentor.step.check_act": the check-actions step and the per-kind checks.
Q_DECLARE_LOGGING_CATEGORY(checkActLog)

} // namespace zentor::act

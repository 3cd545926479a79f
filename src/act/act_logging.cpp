/*
 * Defines the three logging categories, each enabled from info messages upward.
 */
#include "act/act_logging.h"

namespace zentor::act {

Q_LOGGING_CATEGORY(stepActLog, "zentor.step.act", QtInfoMsg)
Q_LOGGING_CATEGORY(actWinLog, "zentor.act.win", QtInfoMsg)
Q_LOGGING_CATEGORY(checkActLog, "zentor.step.check_act", QtInfoMsg)

} // namespace zentor::act

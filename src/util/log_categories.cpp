/*
 * Defines both utility logging categories; each shows info, warnings and worse by default, and
 * debug messages stay off until logging rules enable them.
 */
#include "util/log_categories.h"

namespace zentor::util {

Q_LOGGING_CATEGORY(utilLog, "zentor.util", QtInfoMsg)
Q_LOGGING_CATEGORY(utilWinLog, "zentor.util.win", QtInfoMsg)

} // namespace zentor::util

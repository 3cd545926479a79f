#pragma once

#include <QLoggingCategory>

namespace zentor::util {

// "zentor.util": the general utilities.
Q_DECLARE_LOGGING_CATEGORY(utilLog)
// "zentor.util.win": the utilities over Windows interfaces.
Q_DECLARE_LOGGING_CATEGORY(utilWinLog)

} // namespace zentor::util

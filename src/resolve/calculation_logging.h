#pragma once

#include <QLoggingCategory>

// The calculation step and its calculations.
Q_DECLARE_LOGGING_CATEGORY(lcCalc)

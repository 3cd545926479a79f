#pragma once

#include <QLoggingCategory>

// Shared by the operation base and the operation set-up.
Q_DECLARE_LOGGING_CATEGORY(lcOperationSetup)

#pragma once

#include <QLoggingCategory>

// The self-upgrade and its helpers.
Q_DECLARE_LOGGING_CATEGORY(lcSelfUpgrade)

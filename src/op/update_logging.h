#pragma once

#include <QLoggingCategory>

// The update command.
Q_DECLARE_LOGGING_CATEGORY(lcUpd)

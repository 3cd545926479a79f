#pragma once

#include "logging/log_options.h"

#include <QString>
#include <optional>

namespace zentor::util {

// "debug", "info" or "warning", exactly; anything else logs a warning and gives no value.
std::optional<LogOptions::LogLevel> parseLogLevel(const QString& text);

} // namespace zentor::util

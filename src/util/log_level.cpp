#include "util/log_level.h"

#include "util/log_categories.h"
#include "util/url_credentials.h"

namespace zentor::util {

std::optional<LogOptions::LogLevel> parseLogLevel(const QString& text)
{
    if (text == QLatin1String("warning"))
        return LogOptions::LogLevel::Warning;
    if (text == QLatin1String("info"))
        return LogOptions::LogLevel::Info;
    if (text == QLatin1String("debug"))
        return LogOptions::LogLevel::Debug;
    // A URL typed in its place is logged without its login.
    qCWarning(utilLog) << "Invalid log level configuration string:" << urlTextWithoutLogin(text);
    return std::nullopt;
}

} // namespace zentor::util

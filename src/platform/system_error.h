#pragma once

#include <QString>

namespace zentor::platform {

// The system's text for an errno value, for log lines.
QString systemErrorText(int code);

} // namespace zentor::platform

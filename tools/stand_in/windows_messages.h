#pragma once

#include <QString>

namespace zentor::tools {

// The system's text for a Windows error code, as the tools print it.
QString windowsErrorText(int code);

} // namespace zentor::tools

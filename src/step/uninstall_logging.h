#pragma once

#include <QLoggingCategory>

namespace zentor::step {

// "zentor.step.uninst": the uninstall step.
Q_DECLARE_LOGGING_CATEGORY(uninstallLog)

} // namespace zentor::step

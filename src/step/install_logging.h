#pragma once

#include <QLoggingCategory>

namespace zentor::step {

// "zentor.step.install": the install step and the recording of actions.
Q_DECLARE_LOGGING_CATEGORY(installLog)

} // namespace zentor::step

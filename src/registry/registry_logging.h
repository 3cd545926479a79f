#pragma once

#include <QLoggingCategory>

namespace zentor::registry {

Q_DECLARE_LOGGING_CATEGORY(lcPkgReg)

} // namespace zentor::registry

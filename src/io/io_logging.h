/*
 * Declares the io logging category so that any file including this header can log under it.
 */
#pragma once

#include <QLoggingCategory>

namespace zentor::io {

Q_DECLARE_LOGGING_CATEGORY(ioLog)

} // namespace zentor::io

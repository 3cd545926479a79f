/*
 * Defines the io logging category, with info messages and above shown by default.
 */
#include "io/io_logging.h"

namespace zentor::io {

Q_LOGGING_CATEGORY(ioLog, "zentor.io", QtInfoMsg)

} // namespace zentor::io

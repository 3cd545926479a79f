#pragma once

#include <QByteArray>
#include <QList>

namespace zentor::platform {

// The arguments this process was started with, program path first, as the
// bytes the system passed them: before any decoding into text. Empty when
// they cannot be read.
QList<QByteArray> commandLineArguments();

} // namespace zentor::platform

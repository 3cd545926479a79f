#pragma once

#include <QtGlobal>
#include <expected>

namespace zentor::winsim {

// How long the machine has been up, time asleep included; the errno value
// when the clock cannot be read.
std::expected<qint64, int> secondsSinceBoot();

} // namespace zentor::winsim

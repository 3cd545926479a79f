#pragma once

#include <QString>
#include <QtGlobal>
#include <expected>

namespace zentor::winsim {

// The identity of the running system start: a random text that the kernel
// makes anew at every boot. Two readings in different boots never match.
std::expected<QString, int> currentBootId();

// How long the machine has been up, time asleep included; the errno value
// when the clock cannot be read.
std::expected<qint64, int> secondsSinceBoot();

} // namespace zentor::winsim

#pragma once

#include "types/action.h"

#include <QString>

namespace zentor::testing {

// The text that names an action in the step tests: its kind and its
// identifying field (a driver's INF file name, a service's name, a registry
// value's key, an event's name, a message's text, a program's file name).
QString actionLabel(const types::Action& action);

} // namespace zentor::testing

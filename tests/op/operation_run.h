#pragma once

#include "op/operation.h"

#include <optional>

namespace zentor::testing {

// Runs exec and waits for the operation's one finished signal; its argument,
// or nothing when none came.
std::optional<bool> runOperation(op::Operation& operation);

} // namespace zentor::testing

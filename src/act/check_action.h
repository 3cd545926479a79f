#pragma once

#include "types/action.h"

namespace zentor::act {

// Whether the action is still in effect, by its kind; kinds without a check
// are valid. Runs on the calling thread and changes nothing.
bool checkAction(const types::Action& action);

} // namespace zentor::act

#pragma once

#include <optional>

namespace zentor::winsim {

// Whether the process runs with administrator rights: an effective user id of 0,
// unless a test has chosen the answer with setElevationOverride.
bool isElevated();

// Tests choose the answer of isElevated here; no value returns to the real test.
void setElevationOverride(std::optional<bool> elevated);

} // namespace zentor::winsim

#pragma once

namespace zentor::repocomm {

// Registers the types that the repository client's signals carry, so that
// queued connections and signal spies can copy them. Safe to call repeatedly.
void registerMetaTypes();

} // namespace zentor::repocomm

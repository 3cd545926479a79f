#pragma once

namespace zentor::platform {

// Sets the process's file creation mask to 022: folders and files that it
// makes from here on are writable by their owner only, whatever mask the
// process was started with.
void restrictCreationMask();

} // namespace zentor::platform

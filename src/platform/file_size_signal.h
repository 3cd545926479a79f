#pragma once

namespace zentor::platform {

// A write past the size that the process may give a file (RLIMIT_FSIZE, as
// "ulimit -f" or prlimit sets it) fails with EFBIG, told as any failed write
// is, instead of ending the process without a word halfway through a change.
void ignoreFileSizeSignal();

} // namespace zentor::platform

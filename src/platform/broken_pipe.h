#pragma once

namespace zentor::platform {

// Writes to a pipe whose reader has gone fail with an error instead of ending
// the process without a word.
void ignoreBrokenPipe();

} // namespace zentor::platform

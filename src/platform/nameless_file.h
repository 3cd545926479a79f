#pragma once

class QTemporaryFile;

namespace zentor::platform {

// Takes its name from an open temporary file that is only ever used through
// its descriptor, so that nothing of it outlives the process, however that
// ends. Where the system makes unnamed files it has none, and asking it for
// its name would give it one; elsewhere it has one from the start, which
// goes here.
void dropName(QTemporaryFile& file);

} // namespace zentor::platform

#pragma once

#include "options/parsed_options.h"

#include <QString>
#include <expected>

namespace zentor::op {

// The parsed options with the installation and temporary directories as they
// lie on disk, resolved once at start for every later use in the run, so that
// no later look-up of a path can be led elsewhere. A command that writes
// where it works (every one that changes or checks the installation, init
// and reset-registry, and download in the current directory) takes its
// folders only when no user but root and the caller can change where they
// lead; otherwise the refusal to show. Queries only read, and take the
// folders wherever they lead.
std::expected<options::ParsedOptions, QString> resolveWorkingFolders(options::ParsedOptions options);

} // namespace zentor::op

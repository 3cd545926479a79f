#pragma once

#include "sql/copy_redaction.h"

#include <vector>

namespace zentor::registry {

// What the registry's readable copy shows in place of what the owner's runs
// keep with a login that a URL holds, so that no other user reads it: each
// offered package's location and each stored setting without its login (an
// older version's update stored logins in locations, its set-config in
// repository URLs, some in shapes that are refused now, and either may be
// edited in by hand), and the command that a postponed run restarts the
// front end with, which its continued run needs as typed, as the history
// shows it.
std::vector<dovrel4::util::CopyRedaction> loginsHiddenInCopy();

} // namespace zentor::registry

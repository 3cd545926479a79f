#pragma once

#include "act/action_result.h"
#include "types/action_records.h"

namespace zentor::act {

// "special-directory": a directory below Program Files or ProgramData with
// fixed access rights, removed with its contents at uninstall when the action
// says so. The upgrade flag is not used.
ActionResult installSpecialDirectory(const types::SpecialDirectoryAction& action);
ActionResult uninstallSpecialDirectory(const types::SpecialDirectoryAction& action, bool upgrade);

} // namespace zentor::act

#include "act/action_dispatch.h"

#include "act/action_executors.h"

#include <variant>

namespace zentor::act {

// The executors read the record that the variant holds and change nothing.

ActionResult installAction(const types::Action& action)
{
    return std::visit([]<class Record>(const Record& record) { return ActionExecutor<Record>::install(record); },
                      action);
}

ActionResult uninstallAction(const types::Action& action, bool upgrade)
{
    return std::visit(
        [upgrade]<class Record>(const Record& record) { return ActionExecutor<Record>::uninstall(record, upgrade); },
        action);
}

} // namespace zentor::act

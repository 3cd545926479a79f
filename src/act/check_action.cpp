#include "act/check_action.h"

#include "act/action_executors.h"

#include <variant>

namespace zentor::act {

bool checkAction(const types::Action& action)
{
    return std::visit(
        []<class Record>(const Record& record) {
            if constexpr (requires { ActionExecutor<Record>::check(record); })
                return ActionExecutor<Record>::check(record);
            else
                return true;
        },
        action);
}

} // namespace zentor::act

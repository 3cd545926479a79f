/*
 * Dispatches an action to the check of its kind's executor.
 */
#include "act/check_action.h"

#include "act/action_executors.h"

#include <type_traits>
#include <variant>

namespace zentor::act {

bool checkAction(const types::Action& action)
{
    return std::visit(
        []<class Record>(const Record& record) {
            constexpr auto check = ActionExecutor<Record>::check;
            // When the executor's check is nullptr, the kind has no check and counts as valid
            // without any call.
            if constexpr (std::is_null_pointer_v<decltype(check)>)
                return true;
            else
                return check(record);
        },
        action);
}

} // namespace zentor::act

// Recording a package's actions: one row per action in its kind's table.
#include "step/install_step.h"

#include "act/action_row_encoding.h"
#include "step/install_logging.h"

#include <variant>

namespace zentor::step {

// Writes each action as one row in the table for its own kind, stopping at the first that fails.
// The result is true only when every action was recorded, so an empty list gives true. Rows
// written before a failure are not taken out here.
bool InstallStep::recordActions(int packageId, const std::vector<types::Action>& actions) const
{
    for (const types::Action& action : actions) {
        const bool recorded = std::visit(
            [&]<class Record>(const Record& record) {
                using Row = types::ActionRowOf<Record>;
                // The insert returns the action_id of each new row, so exactly one id back means
                // this action's row went in.
                return registry->actionsTable<Row>()
                           .insert({registry::actionRow(packageId, record)}, {}, &Row::action_id)
                           .size()
                    == 1;
            },
            action);
        if (!recorded) {
            qCCritical(installLog) << "Failed to record an action data:" << action;
            return false;
        }
    }
    return true;
}

} // namespace zentor::step

/*
 * Runs an operation until its finished signal and returns that signal's argument.
 */
#include "operation_run.h"

#include <QSignalSpy>

namespace zentor::testing {

std::optional<bool> runOperation(op::Operation& operation)
{
    QSignalSpy finished(&operation, &op::Operation::finished);
    operation.exec();
    // Waiting is skipped when exec already finished synchronously.
    if (finished.isEmpty() && !finished.wait(30000))
        return std::nullopt;
    return finished.takeFirst().at(0).toBool();
}

} // namespace zentor::testing

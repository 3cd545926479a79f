/*
 * Holds a refusal reason and an output channel; exec prints the reason as a warning and then emits
 * a failed finish.
 */
#include "op/refused_operation.h"

#include "io/input_output.h"

#include <utility>

namespace zentor::op {

RefusedOperation::RefusedOperation(QString reason, std::shared_ptr<io::InputOutput> io)
    : reason(std::move(reason)), io(std::move(io))
{
}

void RefusedOperation::exec()
{
    io->printWarning(reason);
    emit finished(false);
}

} // namespace zentor::op

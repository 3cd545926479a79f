#pragma once

#include "repocomm/error.h"
#include "repocomm/operation_status.h"
#include "repocomm/shared_operation_state.h"

#include <QObject>

#include <optional>

namespace zentor::repocomm {

// What the handles of a package download and of a metadata download share:
// they repeat their state's signals and report misuse alike.
class OperationHandle : public QObject {
    Q_OBJECT
public:
    // Also after an ended download: a running abort then has nothing to stop.
    std::optional<Error> abort();
    // Cancelled without a state.
    status::OperationStatus getStatus() const;

signals:
    void finished();
    void statusChagned();
    void progressChanged(quint64 currentProgress, quint64 maxProgress);

public slots:
    void onFinished();

protected:
    // The state may be null; otherwise the derived handle owns it. A state
    // that is final already ended before anybody could listen: its end is
    // announced once more from the event loop.
    explicit OperationHandle(SharedOperationState* state);

    bool finishedFlag = false;
    // The error of asking for a result without a state or before the end.
    std::optional<Error> resultMisuse() const;

private:
    SharedOperationState* operationState;
};

} // namespace zentor::repocomm

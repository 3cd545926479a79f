#pragma once

#include "repocomm/error.h"
#include "repocomm/operation_status.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <optional>

namespace zentor::repocomm {

// What the runner of a download, a reader on a worker thread and the caller's
// handle share: status, progress, error and the abort request, under one
// mutex. The first final report wins; every signal is emitted after the mutex
// has been released, so receivers may call the state again.
class SharedOperationState : public QObject {
    Q_OBJECT
public:
    status::OperationStatus getStatus() const;
    bool isAbortRequested() const;
    // Sets the flag for good and announces it, also after the end.
    void requestAbort();
    void setStatus(status::OperationStatus status);
    // Ends the operation: Cancelled for OperationCancelled, else Finished.
    void setError(const Error& error);
    void setProgress(quint64 current, quint64 max);

signals:
    void finished();
    void abortRequested();
    void statusChagned();
    void progressChanged(quint64 currentProgress, quint64 maxProgress);

protected:
    SharedOperationState() = default;

    // Stores the outcome and the final status in one step under the mutex,
    // unless the state is final already; returns whether it did.
    bool finish(status::OperationStatus finalStatus, const std::function<void()>& storeOutcome);

    mutable std::mutex mutex;
    std::optional<Error> error; // guarded by mutex

private:
    void announceStatus(bool final);

    status::OperationStatus status = status::OperationStatus::Scheduled; // guarded by mutex
    quint64 currentProgress = 0;                                          // guarded by mutex
    quint64 maxProgress = 0;                                              // guarded by mutex
    bool abortFlag = false;                                               // guarded by mutex
};

} // namespace zentor::repocomm

#pragma once

#include "repocomm/error.h"
#include "repocomm/operation_status.h"
#include "repocomm/shared_download_state.h"

#include <QObject>

#include <memory>
#include <optional>

namespace zentor::repocomm {

// The caller's handle on one package download.
class DownloadOperation : public QObject {
    Q_OBJECT
public:
    // A state that is final already (the download could not start) is
    // announced with finished() from the event loop, so a receiver that
    // connects right after the handle was made still hears of it.
    explicit DownloadOperation(std::shared_ptr<SharedDownloadState> state);

    // Empty means the file was downloaded completely.
    std::optional<Error> getResult() const;
    std::optional<Error> abort();
    status::OperationStatus getStatus() const;

signals:
    void finished();
    void statusChagned();
    void progressChanged(quint64 currentProgress, quint64 maxProgress);

public slots:
    void onFinished();

private:
    bool finishedFlag = false;
    std::shared_ptr<SharedDownloadState> state;
};

} // namespace zentor::repocomm

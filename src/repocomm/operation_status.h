#pragma once

#include <QMetaType>
#include <QObject>

namespace zentor::repocomm::status {
Q_NAMESPACE

enum class OperationStatus {
    Scheduled = 0,
    InProcess = 1,
    Cancelled = 2,
    Finished = 3,
};
Q_ENUM_NS(OperationStatus)

// Cancelled and Finished end an operation; nothing changes it afterwards.
constexpr bool isFinal(OperationStatus status)
{
    return status == OperationStatus::Cancelled || status == OperationStatus::Finished;
}

} // namespace zentor::repocomm::status

#pragma once

#include <QDebug>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace zentor::repocomm {
namespace error {
Q_NAMESPACE

enum class ErrorCode {
    DownloadError = 0,
    FormatError = 1,
    FileSystemError = 2,
    InvalidOperation = 3,
    OperationCancelled = 4,
    OperationNotReady = 5,
    InvalidCredentials = 6,
};
Q_ENUM_NS(ErrorCode)

} // namespace error

// What went wrong with a download or with reading repository metadata.
struct Error {
    error::ErrorCode code = error::ErrorCode::DownloadError;
    QString message;

    Error() = default;
    Error(error::ErrorCode code, QString message) : code(code), message(std::move(message)) {}
    explicit Error(QString message) : message(std::move(message)) {}

    bool operator==(const Error&) const = default;
};

QDebug operator<<(QDebug debug, const Error& error);

} // namespace zentor::repocomm

Q_DECLARE_METATYPE(zentor::repocomm::Error)
Q_DECLARE_METATYPE(std::optional<zentor::repocomm::Error>)

#pragma once

#include <QDebug>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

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

// A list that its reader could not read, named by its URL (without a login),
// with the reader's reason: "The package list of <url> cannot be read:
// unexpected end of the document at byte 30". The code stays the reason's.
Error unreadableList(const QUrl& listUrl, const Error& reason);

} // namespace zentor::repocomm

Q_DECLARE_METATYPE(zentor::repocomm::Error)
Q_DECLARE_METATYPE(std::optional<zentor::repocomm::Error>)

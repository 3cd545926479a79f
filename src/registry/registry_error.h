#pragma once

#include <QObject>
#include <QString>

namespace zentor::registry::err {

Q_NAMESPACE

enum class ErrorCode {
    InvalidPackage = 0,
    InvalidParameter = 1,
    SqlError = 2,
    RegistryInitializationError = 3,
    FileSystemError = 4,
};
Q_ENUM_NS(ErrorCode)

// The error side of every fallible registry operation.
struct Error {
    ErrorCode code = ErrorCode::SqlError;
    QString message;
};

// The enumerator's name ("SqlError"), for log lines.
QString errorCodeName(ErrorCode code);

} // namespace zentor::registry::err

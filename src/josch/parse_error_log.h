#pragma once

#include "josch/object_schema.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>
#include <vector>

namespace zentor::josch {

// What the package-file JSON parsers (actions and auxiliary) share: their
// error record, their two error modes, and the log that collects errors and
// decides whether a parse goes on.

enum class ErrorMode : qint32 {
    StopAtFirst = 0,  // the first error ends the parse
    CollectAll = 1,   // the parse goes on and gathers every error it can
};

struct ParseError {
    QString message{};
    // The parsed file's path, or "-" for bytes; empty when locations are off.
    QString source{};
    // Line of a JSON syntax error; absent otherwise and when locations are off.
    std::optional<qint32> line{};

    bool operator==(const ParseError&) const = default;
};

class ParseErrorLog {
public:
    bool reportLocation = true;
    ErrorMode errorMode = ErrorMode::CollectAll;
    std::vector<ParseError> errors{};
    QString source{};
    std::optional<qint32> line{};

    // Clears the errors and the line and names the source of a new parse.
    void start(const QString& newSource);

    // Records an error; true when the parse must stop.
    bool addError(const QString& message);

    // A schema callback that records every violation through addError.
    ObjectSchema::ErrorCallback schemaCallback();

    // Reads the bytes as JSON. A syntax error records "Failed to parse as
    // JSON: " and the reader's text, with the line the error lies on.
    std::optional<QJsonDocument> readDocument(const QByteArray& bytes);
};

// A JSON number as a signed 32-bit integer when it is integral and in range;
// 0 for anything else.
qint32 toInt32(const QJsonValue& value);

} // namespace zentor::josch

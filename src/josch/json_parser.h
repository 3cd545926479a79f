#pragma once

#include "josch/parse_error_log.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <expected>
#include <vector>

namespace zentor::josch {

// The frame of a package-file JSON parser: its two settings, its error log,
// and reading bytes or a file into the document parse of the concrete parser.
template <typename Value>
class JsonParser {
public:
    using ErrorMode = josch::ErrorMode;
    using Error = ParseError;
    using Errors = std::vector<Error>;
    using Result = std::expected<Value, Errors>;

    virtual ~JsonParser() = default;

    // Whether errors carry the source and the line (on by default).
    void setReportLocation(bool reportLocation) { log.reportLocation = reportLocation; }
    // CollectAll by default.
    void setErrorMode(ErrorMode errorMode) { log.errorMode = errorMode; }

    // The source of errors is "-".
    Result parse(const QByteArray& bytes)
    {
        log.start(QStringLiteral("-"));
        return parseDocument(bytes);
    }

protected:
    virtual Result parseDocument(const QByteArray& bytes) = 0;

    // Parses the whole file; a file that cannot be opened fails with the
    // errors recorded so far. The caller has started the log on the path.
    Result parseFileContents(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return failure();
        return parseDocument(file.readAll());
    }

    // True when the parse must stop.
    bool addError(const QString& message) { return log.addError(message); }

    std::unexpected<Errors> failure() const { return std::unexpected(log.errors); }

    ParseErrorLog log;
};

} // namespace zentor::josch

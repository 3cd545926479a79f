#pragma once

#include "josch/parse_error_log.h"
#include "types/auxiliary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace zentor::auxparser {

// Reads meta/auxiliary.json: one JSON object describing the device a package
// serves. An object without "ids" describes no device and yields an empty
// record. Errors are collected, or the first one ends the parse, as the error
// mode says; the parser logs and throws nothing.
class AuxiliaryParser {
public:
    using ErrorMode = josch::ErrorMode;
    using Error = josch::ParseError;
    using Errors = std::vector<Error>;
    using Result = std::expected<types::Auxiliary, Errors>;

    // Whether errors carry the source and the line (on by default).
    void setReportLocation(bool reportLocation);
    // CollectAll by default.
    void setErrorMode(ErrorMode errorMode);

    // The source of errors is "-".
    Result parse(const QByteArray& bytes);
    Result parseFile(const QString& path);

private:
    Result parseDocument(const QByteArray& bytes);
    std::optional<types::Auxiliary> parseObject(const QJsonObject& object);
    std::optional<types::Auxiliary::CoolerName> parseCooler(const QJsonValue& element);

    // True when the parse must stop.
    bool addError(const QString& message);

    josch::ParseErrorLog log;
};

} // namespace zentor::auxparser

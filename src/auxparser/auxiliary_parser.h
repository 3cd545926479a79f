#pragma once

#include "josch/json_parser.h"
#include "types/auxiliary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zentor::auxparser {

// Reads meta/auxiliary.json: one JSON object describing the device a package
// serves. An object without "ids" describes no device and yields an empty
// record. Errors are collected, or the first one ends the parse, as the error
// mode says; the parser logs and throws nothing.
class AuxiliaryParser : public josch::JsonParser<types::Auxiliary> {
public:
    Result parseFile(const QString& path);

private:
    Result parseDocument(const QByteArray& bytes) override;
    std::optional<types::Auxiliary> parseObject(const QJsonObject& object);
    std::optional<types::Auxiliary::CoolerName> parseCooler(const QJsonValue& element);
};

} // namespace zentor::auxparser

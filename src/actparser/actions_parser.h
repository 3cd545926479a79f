#pragma once

#include "josch/json_parser.h"
#include "types/action.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace zentor::actparser {

// Reads meta/actions.json: a JSON array of objects, each one action whose key
// "action" names its kind. Every object is read as its kind's description
// says (ActionObjectReader). Errors are collected, or the first one ends the
// parse, as the error mode says; the parser logs and throws nothing.
class ActionsParser : public josch::JsonParser<std::vector<types::Action>> {
public:
    using Actions = std::vector<types::Action>;

    // parse() gives the actions in file order, or the errors. parseFile does
    // the same for a file whose path ends in ".json" (any letter case).
    Result parseFile(const QString& path);

private:
    Result parseDocument(const QByteArray& bytes) override;
    std::optional<types::Action> parseObject(const QJsonObject& object);
};

} // namespace zentor::actparser

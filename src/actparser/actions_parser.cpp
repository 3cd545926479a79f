/*
 * Picks a reader for each element of the actions array by its "action" word. A table built at
 * compile time holds, at each alternative's index in types::Action, readKind for that alternative,
 * so a kind's place in the variant is also its place in the table. parseObject indexes the table
 * with what actionKindIndex gives.
 */
#include "actparser/actions_parser.h"

#include "actparser/action_object_reader.h"

#include <QJsonArray>

#include <array>
#include <utility>
#include <variant>

namespace zentor::actparser {

namespace {

template <class Record>
std::optional<types::Action> readKind(ActionObjectReader& reader, const QJsonObject& object)
{
    std::optional<Record> record = reader.read<Record>(object);
    if (!record)
        return std::nullopt;
    return types::Action(std::in_place_type<Record>, std::move(*record));
}

using Reader = std::optional<types::Action> (*)(ActionObjectReader&, const QJsonObject&);

// By the alternative's index in types::Action.
constexpr auto readers = []<std::size_t... Index>(std::index_sequence<Index...>) {
    return std::array<Reader, types::actionKindCount>{&readKind<std::variant_alternative_t<Index, types::Action>>...};
}(std::make_index_sequence<types::actionKindCount>());

} // namespace

ActionsParser::Result ActionsParser::parseFile(const QString& path)
{
    log.start(path);
    // The extension test comes first, so "actions.txt" fails without the file being read; "A.JSON"
    // passes.
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        addError(QStringLiteral("Unsupported actions file extension"));
        return failure();
    }
    return parseFileContents(path);
}

ActionsParser::Result ActionsParser::parseDocument(const QByteArray& bytes)
{
    const auto document = log.readDocument(bytes);
    if (!document)
        return failure();
    if (!document->isArray()) {
        addError(QStringLiteral("Invalid root item, must be an array."));
        return failure();
    }
    log.line.reset();

    Actions actions;
    const QJsonArray elements = document->array();
    for (int i = 0; i < elements.size(); ++i) {
        // An element that is not an object reads as an empty one, whose missing "action" word
        // gives "Unknown action type: " with an empty name.
        if (auto action = parseObject(elements.at(i).toObject())) {
            actions.push_back(std::move(*action));
            continue;
        }
        // In StopAtFirst mode the index message is not added.
        if (log.errorMode == ErrorMode::StopAtFirst)
            return failure();
        addError(QStringLiteral("Failed to parse object at index ") + QString::number(i));
    }
    // Any error logged, even one that a reader went on past, fails the whole file.
    if (!log.errors.empty())
        return failure();
    return actions;
}

std::optional<types::Action> ActionsParser::parseObject(const QJsonObject& object)
{
    const QString kindName = object.value(QLatin1String("action")).toString();
    const auto kind = types::actionKindIndex(kindName);
    if (!kind) {
        addError(QStringLiteral("Unknown action type: ") + kindName);
        return std::nullopt;
    }
    ActionObjectReader reader(log);
    return readers[*kind](reader, object);
}

} // namespace zentor::actparser

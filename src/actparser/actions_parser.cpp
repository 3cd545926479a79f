#include "actparser/actions_parser.h"

#include <QJsonArray>

#include <array>

namespace zentor::actparser {

ActionsParser::Result ActionsParser::parseFile(const QString& path)
{
    log.start(path);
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
        if (auto action = parseObject(elements.at(i).toObject())) {
            actions.push_back(std::move(*action));
            continue;
        }
        if (log.errorMode == ErrorMode::StopAtFirst)
            return failure();
        addError(QStringLiteral("Failed to parse object at index ") + QString::number(i));
    }
    if (!log.errors.empty())
        return failure();
    return actions;
}

std::optional<types::Action> ActionsParser::parseObject(const QJsonObject& object)
{
    using Reader = std::optional<types::Action> (ActionsParser::*)(const QJsonObject&);
    // By the alternative's index in types::Action.
    static constexpr std::array<Reader, types::actionKindCount> readers{
        &ActionsParser::parseMacServiceAction,
        &ActionsParser::parseMacPackageAction,
        &ActionsParser::parseWinDriverObject,
        &ActionsParser::parseWinRegistryAction,
        &ActionsParser::parseWinServiceObject,
        &ActionsParser::parseWinStartMenuShortcutObject,
        &ActionsParser::parseWinDesktopShortcutObject,
        &ActionsParser::parseWinSetEventAction,
        &ActionsParser::parseSpecialDirectoryObject,
        &ActionsParser::parseRunExecutableObject,
        &ActionsParser::parseDebugMessageObject,
    };
    const QString kindName = object.value(QLatin1String("action")).toString();
    const auto kind = types::actionKindIndex(kindName);
    if (!kind) {
        addError(QStringLiteral("Unknown action type: ") + kindName);
        return std::nullopt;
    }
    return (this->*readers[*kind])(object);
}

} // namespace zentor::actparser

#pragma once

#include "josch/parse_error_log.h"
#include "types/action.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace zentor::actparser {

// Reads meta/actions.json: a JSON array of objects, each one action whose key
// "action" names its kind. Every object is checked against its kind's schema
// before values are read. Errors are collected, or the first one ends the
// parse, as the error mode says; the parser logs and throws nothing.
class ActionsParser {
public:
    using ErrorMode = josch::ErrorMode;
    using Error = josch::ParseError;
    using Actions = std::vector<types::Action>;
    using Errors = std::vector<Error>;
    using Result = std::expected<Actions, Errors>;

    // Whether errors carry the source and the line (on by default).
    void setReportLocation(bool reportLocation);
    // CollectAll by default.
    void setErrorMode(ErrorMode errorMode);

    // The actions in file order, or the errors; the source of errors is "-".
    Result parse(const QByteArray& bytes);
    // The same for a file; the path must end in ".json" (any letter case).
    Result parseFile(const QString& path);

private:
    Result parseDocument(const QByteArray& bytes);
    std::optional<types::Action> parseObject(const QJsonObject& object);

    std::optional<types::Action> parseMacServiceAction(const QJsonObject& object);
    std::optional<types::Action> parseMacPackageAction(const QJsonObject& object);
    std::optional<types::Action> parseWinDriverObject(const QJsonObject& object);
    std::optional<types::Action> parseWinRegistryAction(const QJsonObject& object);
    std::optional<types::Action> parseWinServiceObject(const QJsonObject& object);
    std::optional<types::Action> parseWinStartMenuShortcutObject(const QJsonObject& object);
    std::optional<types::Action> parseWinDesktopShortcutObject(const QJsonObject& object);
    std::optional<types::Action> parseWinSetEventAction(const QJsonObject& object);
    std::optional<types::Action> parseSpecialDirectoryObject(const QJsonObject& object);
    std::optional<types::Action> parseRunExecutableObject(const QJsonObject& object);
    std::optional<types::Action> parseDebugMessageObject(const QJsonObject& object);

    // True when the parse must stop.
    bool addError(const QString& message);

    josch::ParseErrorLog log;
};

} // namespace zentor::actparser

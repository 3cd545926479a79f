#include "winsim/stand_in_control.h"

#include "josch/json_values.h"
#include "platform/system_error.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace zentor::winsim {

namespace {

const QString controlFolder = QStringLiteral("stand-in");
const QString rulesFile = QStringLiteral("rules.json");
const QString callsFile = QStringLiteral("calls.json");

QString failureText(const QString& what, int error)
{
    return what + QStringLiteral(": ") + platform::systemErrorText(error);
}

std::expected<QString, QString> controlFilePath(const QString& name, bool create)
{
    // Writers create the folder when it is missing; readers only look it up, so reading never
    // changes the system root.
    const auto folder = create ? createSystemRootFolder(controlFolder) : systemRootFolderPath(controlFolder);
    if (!folder)
        return std::unexpected(failureText(QStringLiteral("No stand-in folder in the system root"), folder.error()));
    return QDir(*folder).filePath(name);
}

QJsonObject ruleObject(const StandInRule& rule)
{
    return {
        {QStringLiteral("tool"), rule.tool},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(rule.leadingArguments)},
        {QStringLiteral("call"), rule.call},
        {QStringLiteral("exitCode"), rule.exitCode},
        {QStringLiteral("crash"), rule.crash},
        {QStringLiteral("output"), QJsonArray::fromStringList(rule.output)},
        {QStringLiteral("signalRebootEvent"), rule.signalRebootEvent},
    };
}

std::optional<StandInRule> readRule(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QJsonValue tool = object.value(QStringLiteral("tool"));
    const auto arguments = josch::jsonStringList(object.value(QStringLiteral("arguments")));
    const QJsonValue call = object.value(QStringLiteral("call"));
    const QJsonValue exitCode = object.value(QStringLiteral("exitCode"));
    const QJsonValue crash = object.value(QStringLiteral("crash"));
    const auto output = josch::jsonStringList(object.value(QStringLiteral("output")));
    // A rule that does not name the reboot event does not signal it.
    const QJsonValue signalRebootEvent = object.value(QStringLiteral("signalRebootEvent"));
    // call must be a non-negative whole number: toInt(-1) turns a fraction such as 1.5 into -1,
    // which is refused.
    if (!tool.isString() || !arguments || !call.isDouble() || call.toInt(-1) < 0 || !exitCode.isDouble()
        || !crash.isBool() || !output || !(signalRebootEvent.isUndefined() || signalRebootEvent.isBool()))
        return std::nullopt;
    return StandInRule{tool.toString(), *arguments, call.toInt(), exitCode.toInt(), crash.toBool(), *output,
                       signalRebootEvent.toBool()};
}

QByteArray callLine(const StandInCall& call)
{
    const QJsonObject object{
        {QStringLiteral("tool"), call.tool},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(call.arguments)},
    };
    // Compact JSON has no line breaks, so each call takes exactly one line of the log.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::expected<std::vector<StandInCall>, QString> parseCalls(const QByteArray& text)
{
    std::vector<StandInCall> calls;
    for (const QByteArray& line : text.split('\n')) {
        // Blank lines are skipped, including the empty piece after the final newline.
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QJsonValue tool = object.value(QStringLiteral("tool"));
        const auto arguments = josch::jsonStringList(object.value(QStringLiteral("arguments")));
        if (!tool.isString() || !arguments)
            return std::unexpected(QStringLiteral("Malformed call log line: ") + QString::fromUtf8(line));
        calls.push_back({tool.toString(), *arguments});
    }
    return calls;
}

bool matches(const StandInRule& rule, const StandInCall& call)
{
    // mid(0, n) on a shorter argument list gives fewer than n items, so a call with too few
    // arguments never matches; a rule with no leading arguments matches every call of its tool.
    return rule.tool == call.tool && call.arguments.mid(0, rule.leadingArguments.size()) == rule.leadingArguments;
}

std::expected<QByteArray, QString> readControlFile(const QString& path)
{
    const auto text = readStoreFile(path);
    if (!text)
        return std::unexpected(failureText(QStringLiteral("Cannot read ") + path, text.error()));
    // A missing file reads as empty text, which callers treat as no rules or no calls.
    return text->value_or(QByteArray());
}

} // namespace

std::expected<void, QString> writeStandInRules(const std::vector<StandInRule>& rules)
{
    const auto path = controlFilePath(rulesFile, true);
    if (!path)
        return std::unexpected(path.error());
    // An empty rule set is stored by removing the file, which reads back as an empty list.
    if (rules.empty()) {
        if (const auto removed = removeStoreFile(*path); !removed)
            return std::unexpected(failureText(QStringLiteral("Cannot remove ") + *path, removed.error()));
        return {};
    }
    QJsonArray array;
    for (const StandInRule& rule : rules)
        array.append(ruleObject(rule));
    if (const auto written = writeStoreFile(*path, QJsonDocument(array).toJson()); !written)
        return std::unexpected(failureText(QStringLiteral("Cannot write ") + *path, written.error()));
    return {};
}

std::expected<std::vector<StandInRule>, QString> readStandInRules()
{
    const auto path = controlFilePath(rulesFile, false);
    if (!path)
        return std::unexpected(path.error());
    const auto text = readControlFile(*path);
    if (!text)
        return std::unexpected(text.error());
    std::vector<StandInRule> rules;
    if (text->isEmpty())
        return rules;
    const QJsonDocument document = QJsonDocument::fromJson(*text);
    if (!document.isArray())
        return std::unexpected(QStringLiteral("The rules file is no list: ") + *path);
    for (const QJsonValue& item : document.array()) {
        auto rule = readRule(item);
        if (!rule)
            return std::unexpected(QStringLiteral("Malformed rule in ") + *path);
        rules.push_back(std::move(*rule));
    }
    return rules;
}

std::expected<std::vector<StandInCall>, QString> readStandInCalls()
{
    const auto path = controlFilePath(callsFile, false);
    if (!path)
        return std::unexpected(path.error());
    const auto text = readControlFile(*path);
    if (!text)
        return std::unexpected(text.error());
    return parseCalls(*text);
}

std::expected<std::optional<StandInRule>, QString> logStandInCall(const StandInCall& call)
{
    const auto rules = readStandInRules();
    if (!rules)
        return std::unexpected(rules.error());
    const auto path = controlFilePath(callsFile, true);
    if (!path)
        return std::unexpected(path.error());
    // The lock covers reading, checking and rewriting the log, so two calls logged at the same
    // time both land in it.
    const StoreLock lock(*path + QStringLiteral(".lock"));
    if (const auto locked = lock.status(); !locked)
        return std::unexpected(failureText(QStringLiteral("Cannot lock ") + *path, locked.error()));

    auto text = readControlFile(*path);
    if (!text)
        return std::unexpected(text.error());
    // The whole earlier log is parsed before writing, so a malformed log is refused rather than
    // extended; its calls are also counted below.
    const auto earlier = parseCalls(*text);
    if (!earlier)
        return std::unexpected(earlier.error());
    if (const auto written = writeStoreFile(lock, *path, *text + callLine(call)); !written)
        return std::unexpected(failureText(QStringLiteral("Cannot write ") + *path, written.error()));

    // Rules are tried in order and the first that answers wins; a call number of 0 answers every
    // matching call.
    for (const StandInRule& rule : *rules) {
        if (!matches(rule, call))
            continue;
        if (rule.call == 0)
            return rule;
        // This call's place counts earlier matching calls plus itself: with one matching call
        // already logged and rule.call 2, number is 2 and the rule answers.
        const auto number = 1 + std::count_if(earlier->begin(), earlier->end(),
                                              [&](const StandInCall& logged) { return matches(rule, logged); });
        if (number == rule.call)
            return rule;
    }
    return std::nullopt;
}

} // namespace zentor::winsim

#include "winsim/registry_hive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <optional>

namespace zentor::winsim {

namespace {

const QString formatName = QStringLiteral("zentor-registry-hive");
constexpr int formatVersion = 1;

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QJsonObject keyObject(const RegistryKeyNode& key)
{
    QJsonArray values;
    for (const RegistryNamedValue& named : key.values) {
        values.append(QJsonObject{
            {QStringLiteral("name"), named.name},
            {QStringLiteral("type"), qint64(named.value.type)},
            {QStringLiteral("data"), QString::fromLatin1(named.value.data.toBase64())},
        });
    }
    QJsonArray keys;
    for (const RegistryKeyNode& child : key.keys)
        keys.append(keyObject(child));
    return {{QStringLiteral("name"), key.name}, {QStringLiteral("values"), values}, {QStringLiteral("keys"), keys}};
}

std::optional<RegistryNamedValue> readValue(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue type = object.value(QStringLiteral("type"));
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!name.isString() || !type.isDouble() || !data.isString())
        return std::nullopt;
    const double typeNumber = type.toDouble();
    if (typeNumber < 0 || typeNumber > 0xffffffffu || typeNumber != double(qint64(typeNumber)))
        return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return RegistryNamedValue{name.toString(), {quint32(qint64(typeNumber)), *bytes}};
}

// Adds the name to the set unless a name equal to it without regard to case
// is there; whether it was added.
bool insertNew(QSet<QString>& names, const QString& name)
{
    const QString folded = name.toCaseFolded();
    if (names.contains(folded))
        return false;
    names.insert(folded);
    return true;
}

// Depth is bounded by the text itself: QJsonDocument refuses deeper nesting.
std::optional<RegistryKeyNode> readKey(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue values = object.value(QStringLiteral("values"));
    const QJsonValue keys = object.value(QStringLiteral("keys"));
    if (!name.isString() || !values.isArray() || !keys.isArray())
        return std::nullopt;
    RegistryKeyNode key{name.toString(), {}, {}};
    // Names seen so far, case-folded: a hive whose key holds thousands of
    // sub-keys is read in time proportional to its size.
    QSet<QString> valueNames;
    for (const QJsonValue& value : values.toArray()) {
        auto named = readValue(value);
        if (!named || !insertNew(valueNames, named->name))
            return std::nullopt;
        key.values.push_back(std::move(*named));
    }
    QSet<QString> keyNames;
    for (const QJsonValue& child : keys.toArray()) {
        auto node = readKey(child);
        if (!node || node->name.isEmpty() || node->name.contains(QLatin1Char('\\')) || !insertNew(keyNames, node->name))
            return std::nullopt;
        key.keys.push_back(std::move(*node));
    }
    return key;
}

} // namespace

RegistryKeyNode* RegistryKeyNode::findKey(const QString& keyName)
{
    for (RegistryKeyNode& key : keys) {
        if (sameName(key.name, keyName))
            return &key;
    }
    return nullptr;
}

RegistryKeyNode* RegistryKeyNode::findPath(const QStringList& names)
{
    RegistryKeyNode* key = this;
    for (const QString& name : names) {
        key = key->findKey(name);
        if (!key)
            return nullptr;
    }
    return key;
}

RegistryNamedValue* RegistryKeyNode::findValue(const QString& valueName)
{
    for (RegistryNamedValue& named : values) {
        if (sameName(named.name, valueName))
            return &named;
    }
    return nullptr;
}

std::expected<QStringList, RegistryStatus> registryKeyNames(const QString& subKey)
{
    if (subKey.isEmpty())
        return QStringList();
    const QStringList names = subKey.split(QLatin1Char('\\'));
    for (const QString& name : names) {
        if (name.isEmpty())
            return std::unexpected(RegistryStatus::InvalidParameter);
    }
    return names;
}

std::expected<RegistryKeyNode, RegistryStatus> parseRegistryHive(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || object.value(QStringLiteral("format")).toString() != formatName
        || object.value(QStringLiteral("version")).toInt() != formatVersion)
        return std::unexpected(RegistryStatus::RegistryCorrupt);
    auto root = readKey(object.value(QStringLiteral("root")));
    if (!root)
        return std::unexpected(RegistryStatus::RegistryCorrupt);
    return std::move(*root);
}

QByteArray writeRegistryHive(const RegistryKeyNode& hive)
{
    const QJsonObject object{
        {QStringLiteral("format"), formatName},
        {QStringLiteral("version"), formatVersion},
        {QStringLiteral("root"), keyObject(hive)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace zentor::winsim

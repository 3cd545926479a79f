#include "winsim/registry_hive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <optional>

namespace zentor::winsim {

namespace {

const QString formatName = QStringLiteral("zentor-registry-hive");
// Keys nested as in the registry: two JSON levels for each key level.
constexpr int nestedFormat = 1;
// Keys listed with their levels in the order of a walk: the same JSON depth
// for every key.
constexpr int listedFormat = 2;
// The deepest key the nested format holds, with room to spare below the
// JSON reader's limit.
constexpr int deepestNestedKey = 500;

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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

bool readValues(const QJsonValue& json, RegistryKeyNode& key)
{
    if (!json.isArray())
        return false;
    // Names seen so far, case-folded: a hive whose key holds thousands of
    // values is read in time proportional to its size.
    QSet<QString> valueNames;
    for (const QJsonValue& value : json.toArray()) {
        auto named = readValue(value);
        if (!named || !insertNew(valueNames, named->name))
            return false;
        key.values.push_back(std::move(*named));
    }
    return true;
}

bool isKeyName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\'));
}

QJsonArray valuesArray(const RegistryKeyNode& key)
{
    QJsonArray values;
    for (const RegistryNamedValue& named : key.values) {
        values.append(QJsonObject{
            {QStringLiteral("name"), named.name},
            {QStringLiteral("type"), qint64(named.value.type)},
            {QStringLiteral("data"), QString::fromLatin1(named.value.data.toBase64())},
        });
    }
    return values;
}

QJsonObject keyObject(const RegistryKeyNode& key)
{
    QJsonArray keys;
    for (const RegistryKeyNode& child : key.keys)
        keys.append(keyObject(child));
    return {{QStringLiteral("name"), key.name}, {QStringLiteral("values"), valuesArray(key)},
            {QStringLiteral("keys"), keys}};
}

int depthBelow(const RegistryKeyNode& key)
{
    int depth = 0;
    for (const RegistryKeyNode& child : key.keys)
        depth = std::max(depth, 1 + depthBelow(child));
    return depth;
}

// Every key with its level below the root, each right after its parent or
// after the last descendant of its previous sibling: the order of a walk.
void appendListed(const RegistryKeyNode& key, int level, QJsonArray& listed)
{
    listed.append(QJsonObject{{QStringLiteral("level"), level},
                              {QStringLiteral("name"), key.name},
                              {QStringLiteral("values"), valuesArray(key)}});
    for (const RegistryKeyNode& child : key.keys)
        appendListed(child, level + 1, listed);
}

// The listed keys come in the order of a walk, the root first at level 0:
// the parent of a key at level n is the last key listed at level n - 1.
// A key that has no such parent is corrupt.
std::optional<RegistryKeyNode> readListedKeys(const QJsonValue& json)
{
    if (!json.isArray() || json.toArray().isEmpty())
        return std::nullopt;
    RegistryKeyNode root{QString(), {}, {}};
    struct OnPath {
        RegistryKeyNode* key;
        QSet<QString> childNames; // case-folded
    };
    // The keys from the root to the last one listed, one per level.
    std::vector<OnPath> walk;
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue levelValue = object.value(QStringLiteral("level"));
        const QJsonValue nameValue = object.value(QStringLiteral("name"));
        if (!levelValue.isDouble() || !nameValue.isString())
            return std::nullopt;
        const double level = levelValue.toDouble();
        RegistryKeyNode* key = &root;
        if (walk.empty()) {
            if (level != 0 || !nameValue.toString().isEmpty())
                return std::nullopt;
        } else {
            if (level < 1 || level > double(walk.size()) || level > maximumKeyDepth || level != double(int(level)))
                return std::nullopt;
            walk.resize(std::size_t(level));
            const QString name = nameValue.toString();
            if (!isKeyName(name) || !insertNew(walk.back().childNames, name))
                return std::nullopt;
            RegistryKeyNode* parent = walk.back().key;
            parent->keys.push_back({name, {}, {}});
            key = &parent->keys.back();
        }
        walk.push_back({key, {}});
        if (!readValues(object.value(QStringLiteral("values")), *key))
            return std::nullopt;
    }
    return root;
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
    if (!readValues(values, key))
        return std::nullopt;
    // Names seen so far, case-folded, as for the values.
    QSet<QString> keyNames;
    for (const QJsonValue& child : keys.toArray()) {
        auto node = readKey(child);
        if (!node || !isKeyName(node->name) || !insertNew(keyNames, node->name))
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
    if (names.size() > maximumKeyDepth)
        return std::unexpected(RegistryStatus::InvalidParameter);
    for (const QString& name : names) {
        if (name.isEmpty() || name.size() > maximumKeyNameLength)
            return std::unexpected(RegistryStatus::InvalidParameter);
    }
    return names;
}

std::expected<RegistryKeyNode, RegistryStatus> parseRegistryHive(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || object.value(QStringLiteral("format")).toString() != formatName)
        return std::unexpected(RegistryStatus::RegistryCorrupt);
    const int version = object.value(QStringLiteral("version")).toInt();
    std::optional<RegistryKeyNode> root;
    if (version == nestedFormat)
        root = readKey(object.value(QStringLiteral("root")));
    else if (version == listedFormat)
        root = readListedKeys(object.value(QStringLiteral("keys")));
    if (!root)
        return std::unexpected(RegistryStatus::RegistryCorrupt);
    return std::move(*root);
}

// Nested while the hive allows it: so a program that reads only that shape
// still reads every hive but one with keys deeper than it can hold.
QByteArray writeRegistryHive(const RegistryKeyNode& hive)
{
    QJsonObject object{{QStringLiteral("format"), formatName}};
    if (depthBelow(hive) <= deepestNestedKey) {
        object.insert(QStringLiteral("version"), nestedFormat);
        object.insert(QStringLiteral("root"), keyObject(hive));
    } else {
        QJsonArray listed;
        appendListed(hive, 0, listed);
        object.insert(QStringLiteral("version"), listedFormat);
        object.insert(QStringLiteral("keys"), listed);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace zentor::winsim

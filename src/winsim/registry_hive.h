#pragma once

#include "winsim/registry_types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <expected>
#include <vector>

namespace zentor::winsim {

struct RegistryNamedValue {
    QString name; // empty: the key's default value
    RegistryValue value;
};

// One key of a hive with its values and sub-keys. Names are matched without
// regard to case and kept as they were first written.
struct RegistryKeyNode {
    QString name;
    std::vector<RegistryNamedValue> values;
    std::vector<RegistryKeyNode> keys;

    RegistryKeyNode* findKey(const QString& keyName);
    // The key at the path of names below this one; null when one is missing.
    RegistryKeyNode* findPath(const QStringList& names);
    RegistryNamedValue* findValue(const QString& valueName);
};

// The key names of a sub-key text ("A\B" gives A, B; an empty text none); an
// empty name between separators is a malformed path.
std::expected<QStringList, RegistryStatus> registryKeyNames(const QString& subKey);

// A hive file's text and back; a text that is not a hive is corrupt.
std::expected<RegistryKeyNode, RegistryStatus> parseRegistryHive(const QByteArray& text);
QByteArray writeRegistryHive(const RegistryKeyNode& hive);

} // namespace zentor::winsim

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

// Windows' limits, which the store keeps so that every hive it writes can be
// read back: a key lies at most this many levels below its root, and a key
// name has at most this many characters.
constexpr int maximumKeyDepth = 512;
constexpr int maximumKeyNameLength = 255;

// The key names of a sub-key text ("A\B" gives A, B; an empty text none); an
// empty name between separators, a name longer than Windows allows or more
// names than Windows nests is a malformed path (InvalidParameter).
std::expected<QStringList, RegistryStatus> registryKeyNames(const QString& subKey);

// A hive file's text and back; a text that is not a hive is corrupt. A hive
// is written with its keys nested as in the registry; one too deep for that
// (a JSON document nests at most 1024 levels) as a list of keys with their
// levels, in the order of a walk.
std::expected<RegistryKeyNode, RegistryStatus> parseRegistryHive(const QByteArray& text);
QByteArray writeRegistryHive(const RegistryKeyNode& hive);

} // namespace zentor::winsim

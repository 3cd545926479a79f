/*
 * Carries out "win-registry" actions on the registry access layer, always at the action's entry
 * and key joined by "/". Install writes the typed value unless overwrite is off and the entry is
 * known to exist. Uninstall deletes the entry, then walks the key's parents from deepest to
 * shallowest, removing each while it is empty. The check reads the value back and compares
 * loosely: numbers by value, texts case-insensitively, and mixed types by conversion.
 */
#include "act/win/registry_value_actions.h"

#include "act/act_logging.h"
#include "act/win/registry_access.h"

#include <QDebug>

#include <type_traits>
#include <variant>

namespace zentor::act {

namespace {

using Value = types::WinRegistryAction::Value;

QString valuePath(const types::WinRegistryAction& action)
{
    // For example, entry "HKLM/SOFTWARE/Vendor" and key "App/Level" give
    // "HKLM/SOFTWARE/Vendor/App/Level".
    return action.entry + QLatin1Char('/') + action.key;
}

bool writeValue(const QString& path, const Value& value)
{
    return std::visit(
        [&path](const auto& data) {
            using Data = std::decay_t<decltype(data)>;
            // The variant's alternative picks the registry type: quint32 is written as a DWORD,
            // quint64 as a QWORD, and the remaining alternative as a string.
            if constexpr (std::is_same_v<Data, quint32>)
                return win::writeRegistryDword(path, data);
            else if constexpr (std::is_same_v<Data, quint64>)
                return win::writeRegistryQword(path, data);
            else
                return win::writeRegistryString(path, data);
        },
        value);
}

// A value read as a number of the width expected: a number as it is, a text
// by its decimal value, a text that is no such number as 0.
quint64 numberOf(const win::RegistryData& read, bool wide)
{
    if (const QString* text = std::get_if<QString>(&read))
        return wide ? text->toULongLong() : text->toUInt();
    if (const quint32* number = std::get_if<quint32>(&read))
        return *number;
    return std::get<quint64>(read);
}

QString textOf(const win::RegistryData& read)
{
    if (const QString* text = std::get_if<QString>(&read))
        return *text;
    if (const quint32* number = std::get_if<quint32>(&read))
        return QString::number(*number);
    return QString::number(std::get<quint64>(read));
}

bool valueMatches(const Value& expected, const win::RegistryData& read)
{
    if (const quint32* number = std::get_if<quint32>(&expected))
        return numberOf(read, false) == *number;
    if (const quint64* number = std::get_if<quint64>(&expected))
        return numberOf(read, true) == *number;
    // A read number is compared as decimal text, so an expected "7" matches a stored DWORD 7.
    return textOf(read).compare(std::get<QString>(expected), Qt::CaseInsensitive) == 0;
}

QDebug operator<<(QDebug debug, const win::RegistryData& read)
{
    std::visit([&debug](const auto& data) { debug << data; }, read);
    return debug;
}

} // namespace

ActionResult installRegistryValue(const types::WinRegistryAction& action)
{
    const QString path = valuePath(action);
    qCDebug(stepActLog) << "Writing registry key" << path;
    if (!action.overwrite) {
        const win::RegistryEntryTest existing = win::registryEntryExists(path);
        // When existence cannot be told (ok false), the value is written anyway.
        if (existing.ok && existing.exists) {
            qCDebug(stepActLog) << "Key exists, skipping.";
            return {true, false};
        }
    }
    const bool written = writeValue(path, action.value);
    if (!written)
        qCWarning(stepActLog) << "An error happened during registry value" << path << "writing";
    return {written, false};
}

ActionResult uninstallRegistryValue(const types::WinRegistryAction& action, bool upgrade)
{
    qCDebug(stepActLog) << "Removing registry key" << action.key << "from" << action.entry;
    if (!action.remove) {
        qCDebug(stepActLog) << "Keeping the key untouched.";
        return {true, false};
    }
    // The checks run in this order: no remove flag, an upgrade of a non-overwritable value, then a
    // key that names the key itself. Each returns success without touching the registry.
    if (upgrade && !action.overwrite) {
        qCDebug(stepActLog) << "Skipping non-overwritable key removal during upgrade.";
        return {true, false};
    }
    if (win::namesTheKey(action.key)) {
        qCDebug(stepActLog) << "Empty action key, nothing to do.";
        return {true, false};
    }
    if (!win::deleteRegistryEntry(valuePath(action)))
        return {false, false};

    // Only keys named inside the action's key go, never the entry's own key.
    for (const QString& parent : parentKeyPaths(action.key)) {
        // The trailing "/." makes the path name the key itself, so the emptiness test and the
        // delete act on the key and not on a value.
        const QString parentPath = action.entry + QLatin1Char('/') + parent + QStringLiteral("/.");
        const win::RegistryKeyEmptiness emptiness = win::queryRegistryKeyEmpty(parentPath);
        // The walk stops at the first key that is not empty, or whose emptiness cannot be told,
        // leaving it and every shallower key in place.
        if (!emptiness.ok || !emptiness.empty) {
            qCDebug(stepActLog) << "Found non-removable key" << parent << "in" << action.entry;
            break;
        }
        if (!win::deleteRegistryEntry(parentPath)) {
            qCDebug(stepActLog) << "Failed to remove key" << parentPath;
            return {false, false};
        }
    }
    return {true, false};
}

bool checkRegistryValue(const types::WinRegistryAction& action)
{
    const QString path = valuePath(action);
    const std::optional<win::RegistryData> read = win::readRegistryValue(path);
    if (!read) {
        qCInfo(checkActLog) << "Failed to read regisitry key:" << path;
        return false;
    }
    if (!valueMatches(action.value, *read)) {
        qCInfo(checkActLog) << "Regisitry key" << path << "has invalid value:" << *read;
        return false;
    }
    return true;
}

QStringList parentKeyPaths(const QString& key)
{
    QStringList parents;
    QString text = key;
    // For example, "A/B/C" gives "A/B" then "A". A key without "/" gives an empty list, and a "/"
    // at position 0 ends the walk.
    for (qsizetype slash = text.lastIndexOf(QLatin1Char('/')); slash > 0; slash = text.lastIndexOf(QLatin1Char('/'))) {
        text.truncate(slash);
        parents.append(text);
    }
    return parents;
}

} // namespace zentor::act

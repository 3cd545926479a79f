/*
 * Maps path-based registry operations onto the winsim registry store. Each public function parses
 * the path into root, sub-key and value name, and opens the key before it reads, tests or deletes
 * anything. A missing key or value (FileNotFound) is handled per operation. It is created before a
 * write, reported as absent by the existence test, counted as deleted, and treated as a failure
 * for reads. Store faults are passed to warnAboutStore, while other statuses get only debug lines.
 */
#include "act/win/registry_access.h"

#include "act/act_logging.h"
#include "winsim/registry_store.h"

namespace zentor::act::win {

namespace {

using winsim::RegistryStatus;

// The store's name of the value: the default value has the empty name.
QString storedValueName(const QString& valueName)
{
    // For example, "." and "" both become the empty name, while "Version" stays as it is.
    return namesTheKey(valueName) ? QString() : valueName;
}

int statusCode(RegistryStatus status)
{
    return static_cast<int>(status);
}

// Any root other than ClassesRoot is printed as HKLM.
const char* rootName(winsim::RegistryRoot root)
{
    return root == winsim::RegistryRoot::ClassesRoot ? "HKCR" : "HKLM";
}

// Failures that are the store's, not the path's absence: never only a debug
// line, since they fail the action.
void warnAboutStore(RegistryStatus status, const QString& path)
{
    // FileNotFound and every other status fall through without a log, so a missing entry is left
    // to the caller's own debug line.
    if (status == RegistryStatus::RegistryCorrupt || status == RegistryStatus::RegistryIoFailed)
        qCWarning(actWinLog) << "The registry cannot be read or written for" << path << ":" << statusCode(status);
    else if (status == RegistryStatus::InvalidParameter)
        qCWarning(actWinLog) << "The registry path is deeper or has longer key names than the registry allows:"
                             << path;
}

} // namespace

bool namesTheKey(const QString& valueName)
{
    return valueName.isEmpty() || valueName == QLatin1String(".");
}

std::optional<RegistryPath> parseRegistryPath(const QString& path)
{
    return winsim::parseRegistryPath(path);
}

bool writeRegistryValue(const QString& path, quint32 type, const QByteArray& data)
{
    const std::optional<RegistryPath> parsed = parseRegistryPath(path);
    if (!parsed) {
        qCDebug(actWinLog) << "Disallowed or malformed key root.";
        return false;
    }
    // Only FileNotFound leads to creation; a key that opened is left as it is.
    const auto opened = winsim::openRegistryKey(parsed->root, parsed->subKey);
    if (!opened && opened.error() == RegistryStatus::FileNotFound) {
        qCDebug(actWinLog) << "Key" << parsed->subKey << "doesn't exist, creating one...";
        if (const auto created = winsim::createRegistryKey(parsed->root, parsed->subKey); !created) {
            qCDebug(actWinLog) << "Failed to create key" << parsed->subKey << ":" << statusCode(created.error());
            warnAboutStore(created.error(), path);
            return false;
        }
    }
    // Any other failure to open the key fails the write as well.
    const auto set = winsim::setRegistryValue(parsed->root, parsed->subKey, storedValueName(parsed->valueName),
                                                {type, data});
    // The value name has gone through storedValueName, so "." writes the key's default value. Any
    // failing status fails the write with a debug line, and store faults also warn.
    if (!set) {
        qCDebug(actWinLog) << "Failed to write" << parsed->valueName << "in" << parsed->subKey << "in"
                           << rootName(parsed->root) << ":" << statusCode(set.error());
        warnAboutStore(set.error(), path);
        return false;
    }
    return true;
}

bool writeRegistryDword(const QString& path, quint32 value)
{
    // Each typed writer lets winsim encode the type tag and bytes, then takes the generic write
    // path.
    const winsim::RegistryValue encoded = winsim::registryDword(value);
    return writeRegistryValue(path, encoded.type, encoded.data);
}

bool writeRegistryQword(const QString& path, quint64 value)
{
    const winsim::RegistryValue encoded = winsim::registryQword(value);
    return writeRegistryValue(path, encoded.type, encoded.data);
}

bool writeRegistryString(const QString& path, const QString& text)
{
    const winsim::RegistryValue encoded = winsim::registryString(text);
    return writeRegistryValue(path, encoded.type, encoded.data);
}

RegistryEntryTest registryEntryExists(const QString& path)
{
    const std::optional<RegistryPath> parsed = parseRegistryPath(path);
    if (!parsed) {
        qCDebug(actWinLog) << "Disallowed or malformed key root.";
        return {false, false};
    }
    // An unparsable path or a store fault gives {false, false}; a missing key or named value gives
    // {false, true}; an existing key, or an existing value under it, gives {true, true}.
    if (const auto opened = winsim::openRegistryKey(parsed->root, parsed->subKey); !opened) {
        if (opened.error() == RegistryStatus::FileNotFound)
            return {false, true};
        qCDebug(actWinLog) << "Failed to check the key" << path << ":" << statusCode(opened.error());
        warnAboutStore(opened.error(), path);
        return {false, false};
    }
    if (namesTheKey(parsed->valueName))
        return {true, true};
    // valueName is passed unconverted because names that name the key returned above, so it is
    // never empty or "." here.
    const auto value = winsim::queryRegistryValue(parsed->root, parsed->subKey, parsed->valueName);
    if (value)
        return {true, true};
    if (value.error() == RegistryStatus::FileNotFound)
        return {false, true};
    qCDebug(actWinLog) << "Failed to check the named value" << path << ":" << statusCode(value.error());
    warnAboutStore(value.error(), path);
    return {false, false};
}

RegistryKeyEmptiness queryRegistryKeyEmpty(const QString& path)
{
    const std::optional<RegistryPath> parsed = parseRegistryPath(path);
    if (!parsed) {
        qCWarning(actWinLog) << "Disallowed or malformed key root:" << path;
        return {false, false};
    }
    // A missing key gets only a debug line but still gives ok false. Other open failures warn
    // directly rather than through warnAboutStore.
    if (const auto opened = winsim::openRegistryKey(parsed->root, parsed->subKey); !opened) {
        if (opened.error() == RegistryStatus::FileNotFound)
            qCDebug(actWinLog) << "Registry key" << path << "doesn't exist.";
        else
            qCWarning(actWinLog) << "Failed to open key" << path << ":" << statusCode(opened.error());
        return {false, false};
    }
    const auto info = winsim::queryRegistryKeyInfo(parsed->root, parsed->subKey);
    if (!info) {
        qCWarning(actWinLog) << "Failed to query info for key" << path << ":" << statusCode(info.error());
        return {false, false};
    }
    qCDebug(actWinLog) << "Queried info for key" << path << ":" << info->subKeyCount << info->valueCount;
    // For example, 0 sub-keys and 1 value give {false, true}; only 0 and 0 give {true, true}.
    return {info->subKeyCount == 0 && info->valueCount == 0, true};
}

bool deleteRegistryEntry(const QString& path)
{
    const std::optional<RegistryPath> parsed = parseRegistryPath(path);
    if (!parsed) {
        qCWarning(actWinLog) << "Disallowed or malformed key root.";
        return false;
    }
    // A name that is empty or "." deletes the key itself; any other name deletes only that value.
    const auto deleted = namesTheKey(parsed->valueName)
                             ? winsim::deleteRegistryKey(parsed->root, parsed->subKey)
                             : winsim::deleteRegistryValue(parsed->root, parsed->subKey, parsed->valueName);
    // FileNotFound counts as success, so deleting twice, or deleting an entry that was never
    // written, succeeds.
    if (deleted || deleted.error() == RegistryStatus::FileNotFound)
        return true;
    warnAboutStore(deleted.error(), path);
    return false;
}

std::optional<winsim::RegistryValue> queryRegistryValue(const QString& path)
{
    const std::optional<RegistryPath> parsed = parseRegistryPath(path);
    if (!parsed) {
        qCDebug(actWinLog) << "Disallowed or malformed registry key root for:" << path;
        return std::nullopt;
    }
    // A missing key gives nothing and no warning, since warnAboutStore ignores FileNotFound.
    if (const auto opened = winsim::openRegistryKey(parsed->root, parsed->subKey); !opened) {
        warnAboutStore(opened.error(), path);
        return std::nullopt;
    }
    // The key's default value is read like any other, so that an action that
    // wrote it can be checked.
    auto value = winsim::queryRegistryValue(parsed->root, parsed->subKey, storedValueName(parsed->valueName));
    if (!value) {
        qCDebug(actWinLog) << "Failed to get the named value" << path << ":" << statusCode(value.error());
        warnAboutStore(value.error(), path);
        return std::nullopt;
    }
    return std::move(*value);
}

std::optional<RegistryData> readRegistryValue(const QString& path)
{
    const std::optional<winsim::RegistryValue> value = queryRegistryValue(path);
    if (!value)
        return std::nullopt;
    // Type conversion is left to winsim::decodeRegistryValue; this function only adds the read by
    // path.
    return winsim::decodeRegistryValue(*value);
}

} // namespace zentor::act::win

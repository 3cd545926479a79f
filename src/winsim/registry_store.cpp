/*
 * Implements the registry calls on hive files, one per root, each parsed into a tree of
 * RegistryKeyNode. Reads parse the current file without a lock and work on a copy. Every change
 * goes through changeHive, which takes the hive's lock file, rereads the hive under it, applies a
 * callback and rewrites the file only when the callback reports a change. A failure status from a
 * callback ends the change with nothing written.
 */
#include "winsim/registry_store.h"

#include "winsim/registry_hive.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QDir>
#include <functional>

namespace zentor::winsim {

namespace {

const QString registryFolder = QStringLiteral("registry");

QString hiveName(RegistryRoot root)
{
    // Any root other than ClassesRoot maps to the HKLM file.
    return root == RegistryRoot::ClassesRoot ? QStringLiteral("HKCR") : QStringLiteral("HKLM");
}

RegistryResult<RegistryKeyNode> readHive(const QString& folder, RegistryRoot root)
{
    const auto text = readStoreFile(QDir(folder).filePath(hiveName(root)));
    if (!text)
        return std::unexpected(RegistryStatus::RegistryIoFailed);
    // An empty inner result from readStoreFile is taken as a hive with no keys or values, so a
    // root can be used before its file exists.
    if (!*text)
        return RegistryKeyNode{};
    return parseRegistryHive(**text);
}

// Reading needs no lock: a hive file is only ever replaced whole.
RegistryResult<RegistryKeyNode> readHive(RegistryRoot root)
{
    const auto folder = systemRootFolderPath(registryFolder);
    if (!folder)
        return std::unexpected(RegistryStatus::RegistryIoFailed);
    return readHive(*folder, root);
}

// What a change of a hive does to it: its status, and whether it changed the hive.
struct HiveChange {
    RegistryStatus status = RegistryStatus::Success;
    bool changed = false;
};

RegistryResult<void> changeHive(RegistryRoot root, const std::function<HiveChange(RegistryKeyNode&)>& change)
{
    const auto folder = createSystemRootFolder(registryFolder);
    if (!folder)
        return std::unexpected(RegistryStatus::RegistryIoFailed);
    // The lock is held until the function returns, across the read, the callback and the write, so
    // no other writer can slip a change in between.
    const StoreLock lock(QDir(*folder).filePath(hiveName(root) + QStringLiteral(".lock")));
    if (!lock.status())
        return std::unexpected(RegistryStatus::RegistryIoFailed);

    // Reread under the lock rather than reusing an earlier read, so the change applies to the
    // latest file.
    auto hive = readHive(*folder, root);
    if (!hive)
        return std::unexpected(hive.error());
    const HiveChange outcome = change(*hive);
    if (outcome.status != RegistryStatus::Success)
        return std::unexpected(outcome.status);
    // A callback that reports no change leaves the file untouched.
    if (outcome.changed && !writeStoreFile(lock, QDir(*folder).filePath(hiveName(root)), writeRegistryHive(*hive)))
        return std::unexpected(RegistryStatus::RegistryIoFailed);
    return {};
}

// Finds the key of a sub-key text in a hive that has been read.
RegistryResult<RegistryKeyNode*> findKey(RegistryKeyNode& hive, const QString& subKey)
{
    const auto names = registryKeyNames(subKey);
    if (!names)
        return std::unexpected(names.error());
    RegistryKeyNode* key = hive.findPath(*names);
    if (!key)
        return std::unexpected(RegistryStatus::FileNotFound);
    return key;
}

// A copy of an existing key, read without a lock.
RegistryResult<RegistryKeyNode> readKey(RegistryRoot root, const QString& subKey)
{
    auto hive = readHive(root);
    if (!hive)
        return std::unexpected(hive.error());
    auto key = findKey(*hive, subKey);
    if (!key)
        return std::unexpected(key.error());
    // The key is moved out of the local hive copy, which is discarded right after.
    return std::move(**key);
}

HiveChange failed(RegistryStatus status)
{
    return {status, false};
}

} // namespace

RegistryResult<void> openRegistryKey(RegistryRoot root, const QString& subKey)
{
    // Only existence matters here; the copied key is dropped.
    const auto key = readKey(root, subKey);
    if (!key)
        return std::unexpected(key.error());
    return {};
}

RegistryResult<void> createRegistryKey(RegistryRoot root, const QString& subKey)
{
    // Names are checked before the lock is taken, so a malformed path never touches the hive; an
    // empty sub-key yields no names and succeeds without a write.
    const auto names = registryKeyNames(subKey);
    if (!names)
        return std::unexpected(names.error());
    return changeHive(root, [&](RegistryKeyNode& hive) {
        HiveChange outcome;
        RegistryKeyNode* key = &hive;
        for (const QString& name : *names) {
            RegistryKeyNode* child = key->findKey(name);
            if (!child) {
                // Creating "A\B" where only A exists finds A, appends B under it and marks the
                // hive changed; later names then descend into the new key.
                key->keys.push_back({name, {}, {}});
                child = &key->keys.back();
                outcome.changed = true;
            }
            key = child;
        }
        return outcome;
    });
}

RegistryResult<void> setRegistryValue(RegistryRoot root, const QString& subKey, const QString& valueName,
                                      const RegistryValue& value)
{
    return changeHive(root, [&](RegistryKeyNode& hive) {
        auto key = findKey(hive, subKey);
        if (!key)
            return failed(key.error());
        if (RegistryNamedValue* existing = (*key)->findValue(valueName))
            existing->value = value;
        else
            (*key)->values.push_back({valueName, value});
        // Reported as a change even when the value is unchanged, so the file is always rewritten.
        return HiveChange{RegistryStatus::Success, true};
    });
}

RegistryResult<RegistryValue> queryRegistryValue(RegistryRoot root, const QString& subKey, const QString& valueName)
{
    auto key = readKey(root, subKey);
    if (!key)
        return std::unexpected(key.error());
    const RegistryNamedValue* named = key->findValue(valueName);
    if (!named)
        return std::unexpected(RegistryStatus::FileNotFound);
    return named->value;
}

RegistryResult<RegistryKeyInfo> queryRegistryKeyInfo(RegistryRoot root, const QString& subKey)
{
    const auto key = readKey(root, subKey);
    if (!key)
        return std::unexpected(key.error());
    // Counts only direct sub-keys, not deeper ones.
    return RegistryKeyInfo{int(key->keys.size()), int(key->values.size())};
}

RegistryResult<void> deleteRegistryKey(RegistryRoot root, const QString& subKey)
{
    auto names = registryKeyNames(subKey);
    if (!names)
        return std::unexpected(names.error());
    // An empty sub-key names the root itself.
    if (names->isEmpty())
        return std::unexpected(RegistryStatus::AccessDenied);
    // For "A\B\C", names becomes A, B (the parent path) and name C.
    const QString name = names->takeLast();
    return changeHive(root, [&](RegistryKeyNode& hive) {
        RegistryKeyNode* parent = hive.findPath(*names);
        // A missing parent gives FileNotFound just as a missing key does.
        RegistryKeyNode* key = parent ? parent->findKey(name) : nullptr;
        if (!key)
            return failed(RegistryStatus::FileNotFound);
        if (!key->keys.empty())
            return failed(RegistryStatus::AccessDenied);
        // The index in the parent's vector is the pointer's distance from the vector's data, since
        // findKey returns a pointer into it.
        parent->keys.erase(parent->keys.begin() + (key - parent->keys.data()));
        return HiveChange{RegistryStatus::Success, true};
    });
}

RegistryResult<void> deleteRegistryValue(RegistryRoot root, const QString& subKey, const QString& valueName)
{
    return changeHive(root, [&](RegistryKeyNode& hive) {
        auto key = findKey(hive, subKey);
        if (!key)
            return failed(key.error());
        RegistryNamedValue* named = (*key)->findValue(valueName);
        if (!named)
            return failed(RegistryStatus::FileNotFound);
        (*key)->values.erase((*key)->values.begin() + (named - (*key)->values.data()));
        return HiveChange{RegistryStatus::Success, true};
    });
}

} // namespace zentor::winsim

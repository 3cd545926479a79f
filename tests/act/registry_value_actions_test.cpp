/*
 * Tests the registry value actions for install, uninstall and check against simulated hives under
 * a scoped system root. An action names its entry as a slash path starting with "HKLM" or "HKCR",
 * and a key below it whose last segment is the value name. The tests read and write the simulated
 * registry directly with backslash subkeys: the helpers stored, keyExists and put set up the state
 * and verify it. Cases that need a clean registry each open their own ScopedSystemRoot. The
 * ActionResult pairs and the messages captured at debug, info and warning level are compared.
 */
#include "act/win/registry_access.h"
#include "act/win/registry_value_actions.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/registry_store.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace zentor::act {
namespace {

using winsim::RegistryRoot;
using winsim::RegistryValue;
namespace RegistryType = winsim::RegistryType;
using types::WinRegistryAction;

constexpr auto hklm = RegistryRoot::LocalMachine;

// Unwraps the query's result into a plain optional, so a missing key or value compares equal to
// std::nullopt; HKLM is the default root.
std::optional<RegistryValue> stored(const QString& subKey, const QString& name, RegistryRoot root = hklm)
{
    const auto value = winsim::queryRegistryValue(root, subKey, name);
    return value ? std::optional(*value) : std::nullopt;
}

bool keyExists(const QString& subKey)
{
    return winsim::openRegistryKey(hklm, subKey).has_value();
}

// Copies raw memory, so the expected bytes follow the host's byte order: on a little-endian
// machine 0xDEADBEEF gives EF BE AD DE.
QByteArray machineBytes(const void* data, std::size_t size)
{
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

class RegistryValueActions : public ::testing::Test {
protected:
    // ASSERT_TRUE inside a void helper only returns from the helper; the calling test goes on
    // after a failed setup.
    void put(const QString& subKey, const QString& name, const RegistryValue& value) const
    {
        ASSERT_TRUE(winsim::createRegistryKey(hklm, subKey).has_value());
        ASSERT_TRUE(winsim::setRegistryValue(hklm, subKey, name, value).has_value());
    }

    ScopedSystemRoot root;
};

// What each kind of value is stored as: the number in the machine's byte
// order, a text as its UTF-16 code units without a terminating NUL.
TEST_F(RegistryValueActions, InstallStoresTheValueAsWindowsDoes)
{
    const quint32 dword = 0xDEADBEEF;
    const quint64 qword = 0x0123456789ABCDEFull;
    // The non-ASCII letters and the snowman make the UTF-16 encoding visible in the stored bytes.
    const QString text = QString::fromUtf8("C:\\Suite\\Grüße ☃");
    const struct {
        const char* name;
        WinRegistryAction::Value value;
        RegistryValue expected;
    } cases[] = {
        {.name = "DWORD", .value = dword, .expected = {RegistryType::Dword, machineBytes(&dword, 4)}},
        {.name = "QWORD", .value = qword, .expected = {RegistryType::Qword, machineBytes(&qword, 8)}},
        {.name = "text", .value = text,
         .expected = {RegistryType::String, machineBytes(text.utf16(), 2 * std::size_t(text.size()))}},
        {.name = "empty text", .value = QString(), .expected = {RegistryType::String, QByteArray()}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The key "Suite/DWORD" below "HKLM/SOFTWARE/Vendor" becomes the subkey
        // SOFTWARE\Vendor\Suite with a value named "DWORD"; overwrite and remove are both set.
        const WinRegistryAction action{"HKLM/SOFTWARE/Vendor", QString("Suite/") + each.name, each.value, true, true};
        EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
        EXPECT_EQ(stored("SOFTWARE\\Vendor\\Suite", each.name), each.expected);
        // A freshly written value must also pass the check, so install and check agree on each
        // kind.
        EXPECT_TRUE(checkRegistryValue(action));
    }
    // HKCR is the other root.
    EXPECT_EQ(installRegistryValue({"HKCR/.suite", "Content Type", QString("text/suite"), false, true}),
              (ActionResult{true, false}));
    EXPECT_EQ(stored(".suite", "Content Type", RegistryRoot::ClassesRoot), winsim::registryString("text/suite"));
}

TEST_F(RegistryValueActions, OverwriteDecidesAboutAnExistingValue)
{
    const struct {
        bool overwrite;
        bool existing;
        quint32 result;
        const char* message;
    } cases[] = {
        {.overwrite = false, .existing = false, .result = 2,
         .message = "Writing registry key \"HKLM/SOFTWARE/V/level\""},
        {.overwrite = false, .existing = true, .result = 1, .message = "Key exists, skipping."},
        {.overwrite = true, .existing = false, .result = 2,
         .message = "Writing registry key \"HKLM/SOFTWARE/V/level\""},
        {.overwrite = true, .existing = true, .result = 2, .message = "Writing registry key \"HKLM/SOFTWARE/V/level\""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(QStringLiteral("overwrite %1, existing %2").arg(each.overwrite).arg(each.existing).toStdString());
        // A fresh system root per case, so a value written by an earlier case is not counted as
        // existing.
        const ScopedSystemRoot caseRoot;
        if (each.existing)
            put("SOFTWARE\\V", "level", winsim::registryDword(1));
        const MessageCapture messages;
        EXPECT_EQ(installRegistryValue({"HKLM/SOFTWARE/V", "level", quint32(2), each.overwrite, true}),
                  (ActionResult{true, false}));
        // The old value 1 survives only when overwrite is off and the value already existed; every
        // other case writes 2.
        EXPECT_EQ(stored("SOFTWARE\\V", "level"), winsim::registryDword(each.result));
        EXPECT_TRUE(messages.contains(QtDebugMsg, each.message));
    }
}

// Only the keys inside the action's key go, deepest first and while they are
// empty; the entry's own key never does, even when it is left empty.
TEST_F(RegistryValueActions, UninstallRemovesTheValueAndTheKeysItLeavesEmpty)
{
    const WinRegistryAction action{"HKLM/SOFTWARE/V", "A/B/name", QString("x"), false, true};
    // Only the entry's own key exists beforehand; the install has to create A and B below it.
    ASSERT_TRUE(winsim::createRegistryKey(hklm, "SOFTWARE\\V").has_value());
    EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
    EXPECT_TRUE(stored("SOFTWARE\\V\\A\\B", "name").has_value());

    EXPECT_EQ(uninstallRegistryValue(action, false), (ActionResult{true, false}));
    // B and then A were removed once empty, but V, the entry's own key, is kept.
    EXPECT_FALSE(keyExists("SOFTWARE\\V\\A"));
    EXPECT_TRUE(keyExists("SOFTWARE\\V"));
    EXPECT_FALSE(checkRegistryValue(action));

    // A parent with a value of its own stops the walk; the one below it goes.
    EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
    // A now holds a value of its own, so the walk up from B has to stop there.
    put("SOFTWARE\\V\\A", "other", winsim::registryDword(7));
    const MessageCapture messages;
    EXPECT_EQ(uninstallRegistryValue(action, false), (ActionResult{true, false}));
    EXPECT_FALSE(keyExists("SOFTWARE\\V\\A\\B"));
    EXPECT_EQ(stored("SOFTWARE\\V\\A", "other"), winsim::registryDword(7));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Found non-removable key \"A\" in \"HKLM/SOFTWARE/V\""));

    // A parent with another sub-key stops it as well.
    EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
    ASSERT_TRUE(winsim::createRegistryKey(hklm, "SOFTWARE\\V\\A\\B\\C").has_value());
    EXPECT_EQ(uninstallRegistryValue(action, false), (ActionResult{true, false}));
    // The value goes but B is kept, because its sub-key C makes it non-empty.
    EXPECT_TRUE(keyExists("SOFTWARE\\V\\A\\B\\C"));
    EXPECT_FALSE(stored("SOFTWARE\\V\\A\\B", "name").has_value());
}

TEST_F(RegistryValueActions, UninstallKeepsWhatTheActionKeeps)
{
    const struct {
        const char* name;
        QString key;
        bool overwrite;
        bool remove;
        bool upgrade;
        bool kept;
        const char* message;
    } cases[] = {
        {.name = "remove false", .key = "name", .overwrite = true, .remove = false, .upgrade = false, .kept = true,
         .message = "Keeping the key untouched."},
        {.name = "upgrade, not overwritable", .key = "name", .overwrite = false, .remove = true, .upgrade = true,
         .kept = true, .message = "Skipping non-overwritable key removal during upgrade."},
        {.name = "upgrade, overwritable", .key = "name", .overwrite = true, .remove = true, .upgrade = true,
         .kept = false, .message = "Removing registry key \"name\" from \"HKLM/SOFTWARE/V\""},
        {.name = "no upgrade, not overwritable", .key = "name", .overwrite = false, .remove = true, .upgrade = false,
         .kept = false, .message = "Removing registry key"},
        {.name = "key \".\"", .key = ".", .overwrite = true, .remove = true, .upgrade = false, .kept = true,
         .message = "Empty action key, nothing to do."},
        {.name = "empty key", .key = "", .overwrite = true, .remove = true, .upgrade = false, .kept = true,
         .message = "Empty action key, nothing to do."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ScopedSystemRoot caseRoot;
        // The value type does not matter here; each case varies only the key, overwrite, remove
        // and the upgrade flag passed to uninstall.
        const WinRegistryAction action{"HKLM/SOFTWARE/V", each.key, quint32(5), each.overwrite, each.remove};
        EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
        const MessageCapture messages;
        EXPECT_EQ(uninstallRegistryValue(action, each.upgrade), (ActionResult{true, false}));
        // kept is true when remove is off, when an upgrade meets a non-overwritable value, and
        // when the key addresses the default value ("." or empty).
        EXPECT_EQ(checkRegistryValue(action), each.kept);
        // V, the entry's own key, is left in place in every case.
        EXPECT_TRUE(keyExists("SOFTWARE\\V"));
        EXPECT_TRUE(messages.contains(QtDebugMsg, each.message)) << messages.texts().join('\n').toStdString();
    }
}

// "." and the empty name write, test and check the key's default value.
TEST_F(RegistryValueActions, TheKeyItselfHoldsTheDefaultValue)
{
    for (const QString key : {".", ""}) {
        SCOPED_TRACE(key.toStdString());
        const ScopedSystemRoot caseRoot;
        const WinRegistryAction action{"HKLM/SOFTWARE/V", key, QString("default"), false, true};
        EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
        // Both "." and "" store under the empty value name, which is the key's default value.
        EXPECT_EQ(stored("SOFTWARE\\V", ""), winsim::registryString("default"));
        EXPECT_TRUE(checkRegistryValue(action));
        // A different expected text fails the check, so it compares content rather than only
        // testing that the value exists.
        EXPECT_FALSE(checkRegistryValue({"HKLM/SOFTWARE/V", key, QString("other"), false, true}));

        // Without overwrite it is skipped as soon as the key exists, value or not.
        const WinRegistryAction other{"HKLM/SOFTWARE/W", key, quint32(1), false, true};
        ASSERT_TRUE(winsim::createRegistryKey(hklm, "SOFTWARE\\W").has_value());
        EXPECT_EQ(installRegistryValue(other), (ActionResult{true, false}));
        // W already exists with no default value; without overwrite nothing is written and the
        // check then fails.
        EXPECT_FALSE(stored("SOFTWARE\\W", "").has_value());
        EXPECT_FALSE(checkRegistryValue(other));
    }
}

TEST_F(RegistryValueActions, AKeyWithSubKeysIsNotDeleted)
{
    ASSERT_TRUE(winsim::createRegistryKey(hklm, "SOFTWARE\\V\\A\\B").has_value());
    // "A/." addresses the default value of A, so uninstalling it means deleting the key A itself.
    const WinRegistryAction action{"HKLM/SOFTWARE/V", "A/.", quint32(1), true, true};
    // A still has the sub-key B, so the deletion fails and the result reports it.
    EXPECT_EQ(uninstallRegistryValue(action, false), (ActionResult{false, false}));
    EXPECT_TRUE(keyExists("SOFTWARE\\V\\A\\B"));

    // Without the sub-key the key goes with its values, its parents stay.
    ASSERT_TRUE(winsim::deleteRegistryKey(hklm, "SOFTWARE\\V\\A\\B").has_value());
    EXPECT_EQ(installRegistryValue(action), (ActionResult{true, false}));
    EXPECT_EQ(uninstallRegistryValue(action, false), (ActionResult{true, false}));
    // With B gone, A is deleted together with its default value, and V stays.
    EXPECT_FALSE(keyExists("SOFTWARE\\V\\A"));
    EXPECT_TRUE(keyExists("SOFTWARE\\V"));
}

// Roots are "HKLM" and "HKCR" exactly; a path needs two "/".
TEST_F(RegistryValueActions, AnotherRootFailsEveryOperation)
{
    const struct {
        WinRegistryAction action;
    } cases[] = {
        {.action = {"hklm/SOFTWARE/V", "name", quint32(1), true, true}},
        {.action = {"HKCU/SOFTWARE/V", "name", quint32(1), true, true}},
        {.action = {"HKEY_LOCAL_MACHINE/SOFTWARE", "name", quint32(1), true, true}},
        {.action = {"HKLM", "name", quint32(1), true, true}},
    };
    for (const auto& each : cases) {
        // The cases cover a lowercase root, a root other than the two allowed, the long root name,
        // and a path with no second "/".
        SCOPED_TRACE(each.action.entry.toStdString());
        const MessageCapture messages;
        EXPECT_EQ(installRegistryValue(each.action), (ActionResult{false, false}));
        EXPECT_EQ(uninstallRegistryValue(each.action, false), (ActionResult{false, false}));
        EXPECT_FALSE(checkRegistryValue(each.action));
        // Across the three calls this text is logged once at debug level and once at warning
        // level, not once per call.
        EXPECT_EQ(messages.texts(QtDebugMsg).filter("Disallowed or malformed key root.").size(), 1);
        EXPECT_EQ(messages.texts(QtWarningMsg).filter("Disallowed or malformed key root.").size(), 1);
        EXPECT_TRUE(messages.contains(QtDebugMsg, "Disallowed or malformed registry key root for: \""
                                                      + each.action.entry + "/name\""));
        EXPECT_TRUE(messages.contains(QtWarningMsg, "An error happened during registry value"));
    }
    const MessageCapture messages;
    // The key-empty query rejects a lowercase root as well and reports it as not ok.
    EXPECT_FALSE(win::queryRegistryKeyEmpty("hklm/SOFTWARE/.").ok);
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Disallowed or malformed key root: \"hklm/SOFTWARE/.\""));
}

// The check reads the value and compares it by the action's kind: texts
// without case, numbers by value whatever kind was stored in their place.
TEST_F(RegistryValueActions, TheCheckComparesByTheActionsKind)
{
    const quint32 shortDword = 7;
    const struct {
        const char* name;
        RegistryValue stored;
        WinRegistryAction::Value expected;
        bool valid;
        QString message;
    } cases[] = {
        {.name = "text, other case", .stored = winsim::registryString("C:\\Suite\\Tool.EXE"),
         .expected = QString("c:\\suite\\tool.exe"), .valid = true, .message = ""},
        {.name = "text, other text", .stored = winsim::registryString("one"), .expected = QString("two"),
         .valid = false, .message = "Regisitry key \"HKLM/SOFTWARE/V/value\" has invalid value: \"one\""},
        {.name = "DWORD", .stored = winsim::registryDword(42), .expected = quint32(42), .valid = true, .message = ""},
        {.name = "DWORD, other number", .stored = winsim::registryDword(41), .expected = quint32(42), .valid = false,
         .message = "Regisitry key \"HKLM/SOFTWARE/V/value\" has invalid value: 41"},
        {.name = "DWORD expected, QWORD stored", .stored = winsim::registryQword(42), .expected = quint32(42),
         .valid = true, .message = ""},
        {.name = "DWORD expected, too large a QWORD", .stored = winsim::registryQword(0x100000000ull + 42),
         .expected = quint32(42), .valid = false, .message = ""},
        {.name = "QWORD expected, DWORD stored", .stored = winsim::registryDword(42), .expected = quint64(42),
         .valid = true, .message = ""},
        {.name = "DWORD expected, text of it", .stored = winsim::registryString("42"), .expected = quint32(42),
         .valid = true, .message = ""},
        {.name = "QWORD expected, text of it", .stored = winsim::registryString("18446744073709551615"),
         .expected = quint64(18446744073709551615ull), .valid = true, .message = ""},
        {.name = "number expected, text of no number", .stored = winsim::registryString("abc"),
         .expected = quint32(0), .valid = true, .message = ""},
        {.name = "number expected, text of another", .stored = winsim::registryString("43"), .expected = quint32(42),
         .valid = false, .message = ""},
        {.name = "text expected, number stored", .stored = winsim::registryDword(42), .expected = QString("42"),
         .valid = true, .message = ""},
        {.name = "another type", .stored = {3, QByteArray("\x2a\0\0\0", 4)}, .expected = quint32(42), .valid = false,
         .message = "Failed to read regisitry key: \"HKLM/SOFTWARE/V/value\""},
        {.name = "a DWORD too short", .stored = {RegistryType::Dword, machineBytes(&shortDword, 2)},
         .expected = quint32(7), .valid = false, .message = "Failed to read regisitry key:"},
        {.name = "a QWORD too short", .stored = {RegistryType::Qword, machineBytes(&shortDword, 4)},
         .expected = quint64(7), .valid = false, .message = "Failed to read regisitry key:"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ScopedSystemRoot caseRoot;
        put("SOFTWARE\\V", "value", each.stored);
        const MessageCapture messages;
        EXPECT_EQ(checkRegistryValue({"HKLM/SOFTWARE/V", "value", each.expected, false, true}), each.valid);
        // Only some cases carry a message; an empty message skips the log check.
        if (!each.message.isEmpty()) {
            EXPECT_TRUE(messages.contains(QtInfoMsg, each.message)) << messages.texts().join('\n').toStdString();
        }
    }
    const MessageCapture messages;
    // A value that does not exist fails the check and logs the same read error naming the full
    // entry path.
    EXPECT_FALSE(checkRegistryValue({"HKLM/SOFTWARE/V", "missing", quint32(0), false, true}));
    EXPECT_TRUE(messages.contains(QtInfoMsg, "Failed to read regisitry key: \"HKLM/SOFTWARE/V/missing\""));
}

TEST_F(RegistryValueActions, AnUnreadableHiveFailsWithoutHarm)
{
    QDir().mkpath(root.path() + "/registry");
    // Garbage written as the HKLM hive file makes every operation on that root fail to open the
    // hive.
    QFile hive(root.path() + "/registry/HKLM");
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write("not a hive");
    hive.close();
    const WinRegistryAction action{"HKLM/SOFTWARE/V", "A/name", quint32(1), false, true};
    const MessageCapture messages;
    EXPECT_EQ(installRegistryValue(action), (ActionResult{false, false}));
    EXPECT_EQ(uninstallRegistryValue(action, false), (ActionResult{false, false}));
    EXPECT_FALSE(checkRegistryValue(action));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    // The hive file is left byte for byte as it was, so none of the three failing calls rewrote
    // it.
    EXPECT_EQ(hive.readAll(), "not a hive");
    // The message carries the error code from the failed access; the streamed text prints every
    // captured message on a mismatch.
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Failed to check the key \"HKLM/SOFTWARE/V/A/name\" : 1015"))
        << messages.texts().join('\n').toStdString();
}

TEST(ParentKeyPaths, GiveTheAncestorsDeepestFirst)
{
    const struct {
        QString key;
        QStringList parents;
    } cases[] = {
        {.key = "a/b/c", .parents = {"a/b", "a"}},
        {.key = "c", .parents = {}},
        {.key = "", .parents = {}},
        {.key = "/c", .parents = {}},
        {.key = "a//c", .parents = {"a/", "a"}},
        {.key = "a/b/.", .parents = {"a/b", "a"}},
    };
    // Each prefix before a "/" is returned from the deepest up, and empty prefixes are dropped. So
    // "/c" gives nothing, while "a//c" gives "a/" and then "a".
    for (const auto& each : cases)
        EXPECT_EQ(parentKeyPaths(each.key), each.parents) << each.key.toStdString();
}

} // namespace
} // namespace zentor::act

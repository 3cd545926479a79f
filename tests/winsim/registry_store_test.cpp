/*
 * Checks the registry store through its free functions, which keep each root's keys as a hive file
 * under registry/ in a scoped system root. Names match without regard to case and keep the
 * spelling they were first given. Missing keys, bad names, unreadable hives and Windows' limits
 * each answer a Windows-like RegistryStatus. Writes go through a marked temporary file and can
 * come from several threads. The hive text has a nested form and a listed form for keys too deep
 * to nest.
 */
#include "winsim/registry_data.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/registry_hive.h"
#include "winsim/registry_store.h"
#include "winsim/store_file.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace zentor::winsim;

namespace {

constexpr auto LM = RegistryRoot::LocalMachine;

// The non-template overload takes void results and the template takes the rest. Both reduce a
// result to Success or its error, so results of different types fit one status table.
RegistryStatus statusOf(const RegistryResult<void>& result)
{
    return result ? RegistryStatus::Success : result.error();
}

template <typename T>
RegistryStatus statusOf(const RegistryResult<T>& result)
{
    return result ? RegistryStatus::Success : result.error();
}

// For example, the HKLM hive is the file root.path() + "/registry/HKLM".
QString hivePath(const ScopedSystemRoot& root, const char* hive)
{
    return root.path() + "/registry/" + hive;
}

// A file that cannot be opened, such as a missing hive, reads as an empty array.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first, because the registry folder may not exist yet. A failed ASSERT
// here returns only from this helper.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(RegistryStore, MatchesNamesWithoutCaseAndKeepsTheFirstCase)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\Vendor"));
    // A differently cased path reaches the existing keys, and only Sub is new.
    ASSERT_TRUE(createRegistryKey(LM, "software\\VENDOR\\Sub"));
    ASSERT_TRUE(setRegistryValue(LM, "Software\\vendor", "InstallDir", registryString("C:/x")));
    // This overwrites InstallDir rather than adding a second value, as the counts of 1 below show.
    ASSERT_TRUE(setRegistryValue(LM, "SOFTWARE\\VENDOR", "installdir", registryString("C:/y")));

    EXPECT_TRUE(openRegistryKey(LM, "sOfTwArE\\vEnDoR\\SUB"));
    EXPECT_EQ(queryRegistryValue(LM, "SOFTWARE\\Vendor", "INSTALLDIR"), registryString("C:/y"));
    const auto info = queryRegistryKeyInfo(LM, "SOFTWARE\\Vendor");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subKeyCount, 1);
    EXPECT_EQ(info->valueCount, 1);

    // The hive file is read directly to see the stored spelling. findPath matches the lower-case
    // components against it.
    auto hive = parseRegistryHive(fileContents(hivePath(root, "HKLM")));
    ASSERT_TRUE(hive);
    RegistryKeyNode* vendor = hive->findPath({"software", "vendor"});
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(hive->keys.front().name, "SOFTWARE");
    EXPECT_EQ(vendor->name, "Vendor");
    EXPECT_EQ(vendor->keys.front().name, "Sub");
    EXPECT_EQ(vendor->values.front().name, "InstallDir");
}

TEST(RegistryStore, AnswersMissingKeysAndValuesAsWindowsDoes)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\V"));
    // The results are taken while the array is initialised, in order, after only SOFTWARE\V
    // exists. The empty sub key names the root, which can be opened but not deleted. An empty
    // segment or a trailing separator is invalid. HKCR is a separate hive, so SOFTWARE\V is
    // missing there.
    const struct {
        const char* name;
        RegistryStatus status;
        RegistryStatus expected;
    } cases[] = {
        {.name = "open a missing key", .status = statusOf(openRegistryKey(LM, "SOFTWARE\\W")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "open the root", .status = statusOf(openRegistryKey(LM, "")), .expected = RegistryStatus::Success},
        {.name = "query in a missing key", .status = statusOf(queryRegistryValue(LM, "SOFTWARE\\W", "x")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "query a missing value", .status = statusOf(queryRegistryValue(LM, "SOFTWARE\\V", "x")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "query an unset default", .status = statusOf(queryRegistryValue(LM, "SOFTWARE\\V", "")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "set in a missing key",
         .status = statusOf(setRegistryValue(LM, "SOFTWARE\\W", "x", registryDword(1))),
         .expected = RegistryStatus::FileNotFound},
        {.name = "info of a missing key", .status = statusOf(queryRegistryKeyInfo(LM, "SOFTWARE\\W")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "delete a missing value", .status = statusOf(deleteRegistryValue(LM, "SOFTWARE\\V", "x")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "delete a value of a missing key", .status = statusOf(deleteRegistryValue(LM, "SOFTWARE\\W", "x")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "delete a missing key", .status = statusOf(deleteRegistryKey(LM, "SOFTWARE\\W")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "delete below a missing key", .status = statusOf(deleteRegistryKey(LM, "SOFTWARE\\W\\X")),
         .expected = RegistryStatus::FileNotFound},
        {.name = "delete a root", .status = statusOf(deleteRegistryKey(LM, "")),
         .expected = RegistryStatus::AccessDenied},
        {.name = "empty key name", .status = statusOf(createRegistryKey(LM, "SOFTWARE\\\\V")),
         .expected = RegistryStatus::InvalidParameter},
        {.name = "trailing separator", .status = statusOf(openRegistryKey(LM, "SOFTWARE\\")),
         .expected = RegistryStatus::InvalidParameter},
        {.name = "other hive", .status = statusOf(openRegistryKey(RegistryRoot::ClassesRoot, "SOFTWARE\\V")),
         .expected = RegistryStatus::FileNotFound},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.status, test.expected) << test.name;
}

TEST(RegistryStore, CountsASetDefaultValueAsAValue)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\V"));
    // The default value, named "", counts only once it has been set, and again stops counting when
    // deleted.
    EXPECT_EQ(queryRegistryKeyInfo(LM, "SOFTWARE\\V")->valueCount, 0);
    ASSERT_TRUE(setRegistryValue(LM, "SOFTWARE\\V", "", registryString("default")));
    EXPECT_EQ(queryRegistryKeyInfo(LM, "SOFTWARE\\V")->valueCount, 1);
    EXPECT_EQ(queryRegistryValue(LM, "SOFTWARE\\V", ""), registryString("default"));
    ASSERT_TRUE(deleteRegistryValue(LM, "SOFTWARE\\V", ""));
    EXPECT_EQ(queryRegistryKeyInfo(LM, "SOFTWARE\\V")->valueCount, 0);
}

TEST(RegistryStore, DeletesOnlyKeysWithoutSubKeysAndTheirValuesWithThem)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\V\\A\\B"));
    ASSERT_TRUE(setRegistryValue(LM, "SOFTWARE\\V\\A", "kept", registryDword(1)));
    ASSERT_TRUE(setRegistryValue(LM, "SOFTWARE\\V\\A\\B", "", registryDword(2)));

    // A key that still has sub keys is refused with AccessDenied, and its values stay.
    EXPECT_EQ(statusOf(deleteRegistryKey(LM, "SOFTWARE\\V\\A")), RegistryStatus::AccessDenied);
    EXPECT_EQ(queryRegistryValue(LM, "SOFTWARE\\V\\A", "kept"), registryDword(1));

    // Deletion also matches without regard to case.
    ASSERT_TRUE(deleteRegistryKey(LM, "software\\v\\a\\b"));
    EXPECT_EQ(statusOf(openRegistryKey(LM, "SOFTWARE\\V\\A\\B")), RegistryStatus::FileNotFound);
    ASSERT_TRUE(deleteRegistryKey(LM, "SOFTWARE\\V\\A"));
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\V\\A"));
    // The recreated A has no values, so "kept" went with the deleted key, and V still holds one
    // sub key.
    EXPECT_EQ(queryRegistryKeyInfo(LM, "SOFTWARE\\V\\A")->valueCount, 0);
    EXPECT_EQ(queryRegistryKeyInfo(LM, "SOFTWARE\\V")->subKeyCount, 1);
}

TEST(RegistryStore, KeepsTypeAndBytesAsGiven)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(RegistryRoot::ClassesRoot, "Kind"));
    // The values cover a Dword of only two bytes and the type 0xffffffff with a NUL byte. Each one
    // is read back with the same type and bytes.
    const RegistryValue values[] = {
        registryDword(0xdeadbeef),
        registryQword(0x0102030405060708),
        registryString(QString::fromUtf8("Grüße ☃")),
        registryString(""),
        {RegistryType::Dword, QByteArray("\x01\x02", 2)}, // stored as given: short numbers are read's business
        {0xffffffffu, QByteArray("\0\xff\n", 3)},
    };
    for (const RegistryValue& value : values) {
        ASSERT_TRUE(setRegistryValue(RegistryRoot::ClassesRoot, "Kind", "v", value));
        EXPECT_EQ(queryRegistryValue(RegistryRoot::ClassesRoot, "Kind", "v"), value);
    }
    // Only the hive that was written exists; HKLM was never touched, so it has no file.
    EXPECT_TRUE(QFile::exists(hivePath(root, "HKCR")));
    EXPECT_FALSE(QFile::exists(hivePath(root, "HKLM")));
}

TEST(RegistryStore, AnUnreadableHiveGivesItsOwnStatusAndIsNeverOverwritten)
{
    ScopedSystemRoot root;
    const QByteArray garbage = "{\"format\": \"something else\"}";
    // Text that is valid JSON but not a hive.
    writeFile(hivePath(root, "HKLM"), garbage);
    EXPECT_EQ(statusOf(openRegistryKey(LM, "SOFTWARE")), RegistryStatus::RegistryCorrupt);
    EXPECT_EQ(statusOf(createRegistryKey(LM, "SOFTWARE")), RegistryStatus::RegistryCorrupt);
    EXPECT_EQ(statusOf(deleteRegistryValue(LM, "", "x")), RegistryStatus::RegistryCorrupt);
    // Neither the reads nor the refused writes changed the file.
    EXPECT_EQ(fileContents(hivePath(root, "HKLM")), garbage);

    // A folder where the hive file goes is an I/O failure, not corruption.
    ASSERT_TRUE(QDir().mkpath(hivePath(root, "HKCR")));
    EXPECT_EQ(statusOf(queryRegistryValue(RegistryRoot::ClassesRoot, "", "x")), RegistryStatus::RegistryIoFailed);
    EXPECT_EQ(statusOf(createRegistryKey(RegistryRoot::ClassesRoot, "x")), RegistryStatus::RegistryIoFailed);
}

TEST(RegistryStore, RefusesHivesWithBrokenRecords)
{
    ScopedSystemRoot root;
    // Each hive is broken in one way: no root; version 2 with a nested root; unreadable data; a
    // negative type; sibling keys equal but for case; a backslash in a key name; values equal but
    // for case; and two key names that differ only in letter case.
    const QByteArray hives[] = {
        R"({"format":"zentor-registry-hive","version":1})",
        R"({"format":"zentor-registry-hive","version":2,"root":{"name":"","values":[],"keys":[]}})",
        R"({"format":"zentor-registry-hive","version":1,"root":{"name":"","values":[{"name":"a","type":4,"data":"!!"}],"keys":[]}})",
        R"({"format":"zentor-registry-hive","version":1,"root":{"name":"","values":[{"name":"a","type":-1,"data":""}],"keys":[]}})",
        R"({"format":"zentor-registry-hive","version":1,"root":{"name":"","values":[],"keys":[{"name":"A","values":[],"keys":[]},{"name":"a","values":[],"keys":[]}]}})",
        R"({"format":"zentor-registry-hive","version":1,"root":{"name":"","values":[],"keys":[{"name":"a\\b","values":[],"keys":[]}]}})",
        R"({"format":"zentor-registry-hive","version":1,"root":{"name":"","values":[{"name":"Level","type":4,"data":""},{"name":"LEVEL","type":4,"data":""}],"keys":[]}})",
        R"({"format":"zentor-registry-hive","version":1,"root":{"name":"","values":[],"keys":[{"name":"ǅ","values":[],"keys":[]},{"name":"ǆ","values":[],"keys":[]}]}})",
    };
    for (const QByteArray& hive : hives) {
        writeFile(hivePath(root, "HKLM"), hive);
        EXPECT_EQ(statusOf(openRegistryKey(LM, "")), RegistryStatus::RegistryCorrupt) << hive.toStdString();
    }
}

// A writer killed between writing the new hive and renaming it over the old
// one leaves the new one under its marked temporary name; the next change of
// the hive removes it. What older versions left under a name of no mark
// stays: it cannot be told from a user's copy.
TEST(RegistryStore, TheNextChangeRemovesWhatAKilledWriterLeft)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(LM, "Software\\Vendor"));
    // A copy under the marked temporary name, which the next change must remove.
    writeFile(hivePath(root, ".HKLM.zentor-unfinished-XkQzRw"), fileContents(hivePath(root, "HKLM")));
    // A copy under an unmarked name, which must stay.
    writeFile(hivePath(root, "HKLM.XkQzRw"), fileContents(hivePath(root, "HKLM")));

    ASSERT_TRUE(setRegistryValue(LM, "Software\\Vendor", "Version", registryString("2")));
    // Hidden is listed too, so the dot-named file would show if it were left; the store's lock
    // file also lives in this folder.
    EXPECT_EQ(QDir(root.path() + "/registry").entryList(QDir::Files | QDir::Hidden),
              (QStringList{storeLockName(), "HKLM", "HKLM.XkQzRw"}));
    EXPECT_EQ(queryRegistryValue(LM, "Software\\Vendor", "Version"), registryString("2"));
}

TEST(RegistryStore, WritersOnSeveralThreadsLoseNothing)
{
    ScopedSystemRoot root;
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\V"));
    // Each thread sets 40 values with its own prefix. A total of 80 means no thread's write
    // dropped the other's.
    constexpr int perWriter = 40;
    auto writer = [](const QString& prefix) {
        for (int i = 0; i < perWriter; ++i)
            EXPECT_TRUE(setRegistryValue(LM, "SOFTWARE\\V", prefix + QString::number(i), registryDword(quint32(i))));
    };
    std::thread first(writer, QStringLiteral("a"));
    std::thread second(writer, QStringLiteral("b"));
    first.join();
    second.join();
    EXPECT_EQ(queryRegistryKeyInfo(LM, "SOFTWARE\\V")->valueCount, 2 * perWriter);
}

// Windows' limits hold: a key 512 levels deep with names of 255 characters
// is kept and read back, beside what was there; one level more, or one
// character more, is refused before anything is written.
TEST(RegistryStore, KeepsWindowsLimitsAndReadsBackWhatItKeeps)
{
    ScopedSystemRoot root;
    // These values are set first so the deep write can be shown to keep them.
    ASSERT_TRUE(setRegistryValue(LM, "", "other", registryDword(7)));
    ASSERT_TRUE(createRegistryKey(LM, "SOFTWARE\\Other"));
    ASSERT_TRUE(setRegistryValue(LM, "SOFTWARE\\Other", "v", registryDword(7)));
    const QString longName(maximumKeyNameLength, QLatin1Char('k'));
    QStringList deepest;
    for (int level = 0; level < maximumKeyDepth; ++level)
        deepest << longName;
    // maximumKeyDepth names of maximumKeyNameLength characters, joined into one key path.
    const QString deepKey = deepest.join('\\');
    ASSERT_TRUE(createRegistryKey(LM, deepKey));
    ASSERT_TRUE(setRegistryValue(LM, deepKey, "v", registryDword(1)));
    EXPECT_EQ(queryRegistryValue(LM, deepKey, "v"), registryDword(1));
    EXPECT_EQ(queryRegistryValue(LM, "SOFTWARE\\Other", "v"), registryDword(7));

    // A snapshot of the hive bytes before the refused calls; it is compared again at the end.
    const QByteArray kept = fileContents(hivePath(root, "HKLM"));
    // One level beyond the limit, and a name one character beyond it.
    const QString tooDeep = deepKey + "\\k";
    const QString tooLong = "SOFTWARE\\" + longName + "k";
    for (const QString& refused : {tooDeep, tooLong}) {
        EXPECT_EQ(statusOf(createRegistryKey(LM, refused)), RegistryStatus::InvalidParameter);
        EXPECT_EQ(statusOf(setRegistryValue(LM, refused, "v", registryDword(1))), RegistryStatus::InvalidParameter);
        // Opening such a path is also invalid rather than not found.
        EXPECT_EQ(statusOf(openRegistryKey(LM, refused)), RegistryStatus::InvalidParameter);
    }
    EXPECT_EQ(fileContents(hivePath(root, "HKLM")), kept);
}

// A hive too deep to nest is written as a list of keys with their levels in
// the order of a walk; it reads back as it was, and a list out of that order
// is corrupt.
TEST(RegistryHive, ListsKeysTooDeepToNest)
{
    // The root holds a default Dword of 1, and the chain below it is 501 keys named Even and Odd
    // in turn.
    RegistryKeyNode hive{"", {{"", registryDword(1)}}, {}};
    RegistryKeyNode* key = &hive;
    for (int level = 0; level < 501; ++level) {
        key->keys.push_back({level % 2 ? "Odd" : "Even", {}, {}});
        key = &key->keys.back();
    }
    key->values.push_back({"v", registryString("deep")});
    // Beside is pushed only after the last use of key, because push_back on hive.keys may move the
    // chain that key points into.
    hive.keys.push_back({"Beside", {{"w", registryQword(2)}}, {}});
    const QByteArray text = writeRegistryHive(hive);
    // This nesting is too deep, so the list form marked version 2 is written.
    EXPECT_TRUE(text.contains(R"("version": 2)"));
    // What a program that reads only nested hives can read is written so.
    RegistryKeyNode shallower = hive;
    shallower.keys.front().keys.clear();
    // Without the deep chain the same hive is written in the nested form marked version 1.
    EXPECT_TRUE(writeRegistryHive(shallower).contains(R"("version": 1)"));
    const auto read = parseRegistryHive(text);
    ASSERT_TRUE(read);
    // Parsing and writing again gives identical text.
    EXPECT_EQ(writeRegistryHive(*read), text);
    QStringList path;
    for (int level = 0; level < 501; ++level)
        path << (level % 2 ? "Odd" : "Even");
    ASSERT_NE(RegistryKeyNode(*read).findPath(path), nullptr);

    // Wraps key entries in a version 2 document.
    const auto listed = [](const QByteArray& keys) {
        return R"({"format":"zentor-registry-hive","version":2,"keys":[)" + keys + "]}";
    };
    const QByteArray root = R"({"level":0,"name":"","values":[]})";
    // Each list is broken in one way: empty; first entry not at level 0; a named root; a jump from
    // level 0 to 2; siblings equal but for case; a second level-0 entry; a fractional level; an
    // empty key name; a backslash in a name; root values equal but for case.
    const QByteArray broken[] = {
        listed(""),
        listed(R"({"level":1,"name":"A","values":[]})"),
        listed(R"({"level":0,"name":"R","values":[]})"),
        listed(root + R"(,{"level":2,"name":"A","values":[]})"),
        listed(root + R"(,{"level":1,"name":"A","values":[]},{"level":1,"name":"a","values":[]})"),
        listed(root + R"(,{"level":1,"name":"A","values":[]},{"level":0,"name":"","values":[]})"),
        listed(root + R"(,{"level":1.5,"name":"A","values":[]})"),
        listed(root + R"(,{"level":1,"name":"","values":[]})"),
        listed(root + R"(,{"level":1,"name":"a\\b","values":[]})"),
        listed(R"({"level":0,"name":"","values":[{"name":"a","type":4,"data":""},{"name":"A","type":4,"data":""}]})"),
    };
    for (const QByteArray& hiveText : broken)
        EXPECT_EQ(parseRegistryHive(hiveText), std::unexpected(RegistryStatus::RegistryCorrupt)) << hiveText.toStdString();
}

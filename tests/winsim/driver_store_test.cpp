/*
 * These tests drive the driver store inside a ScopedSystemRoot. addDriverToStore copies an INF
 * file into the root's drivers folder, isDriverInStore looks it up, and removeDriverFromStore
 * deletes it, with failures reported as DriverError values. A stored package is identified by its
 * bytes, not its name. Adding the same file twice keeps one copy, while a same-named file with
 * other bytes is a separate entry. A failed add or a query leaves the root untouched.
 */
#include "winsim/driver_store.h"
#include "winsim/store_file.h"
#include "qt_printers.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

// EXPECT_TRUE is used here because ASSERT_TRUE cannot appear in a function that returns a QString.
// The path is returned even if the open failed.
QString writeInf(const QTemporaryDir& folder, const QString& name, const QByteArray& contents)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

// The helper maps success to 0 so that success and each DriverError can be checked with a single
// EXPECT_EQ.
int errorOf(const std::expected<void, int>& result)
{
    return result ? 0 : result.error();
}

// The store's files but its lock file.
QStringList storedFiles(const ScopedSystemRoot& root)
{
    // Hidden files are listed too, and the store's lock file is removed, so the count covers only
    // stored driver copies.
    QStringList files = QDir(root.path() + "/drivers").entryList(QDir::Files | QDir::Hidden);
    files.removeAll(storeLockName());
    return files;
}

} // namespace

TEST(DriverStore, StoresAByteIdenticalCopyOnce)
{
    ScopedSystemRoot root;
    QTemporaryDir packages;
    const QString inf = writeInf(packages, "driver.inf", "[Version]\nSignature=\"$Windows NT$\"\n");
    EXPECT_FALSE(isDriverInStore(inf));
    ASSERT_TRUE(addDriverToStore(inf));
    // The second add of identical bytes succeeds and must not create a second file.
    ASSERT_TRUE(addDriverToStore(inf));
    EXPECT_TRUE(isDriverInStore(inf));
    ASSERT_EQ(storedFiles(root).size(), 1);

    // The same name with other bytes is another driver package.
    QTemporaryDir other;
    const QString changed = writeInf(other, "driver.inf", "[Version]\nSignature=\"$Chicago$\"\n");
    EXPECT_FALSE(isDriverInStore(changed));
    ASSERT_TRUE(addDriverToStore(changed));
    EXPECT_EQ(storedFiles(root).size(), 2);

    ASSERT_TRUE(removeDriverFromStore(inf));
    EXPECT_FALSE(isDriverInStore(inf));
    EXPECT_TRUE(isDriverInStore(changed));
    // A second removal of the same package reports NotFound.
    const auto again = removeDriverFromStore(inf);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), DriverError::NotFound);
}

TEST(DriverStore, AnUnreadableInfIsNeitherStoredNorFound)
{
    ScopedSystemRoot root;
    QTemporaryDir packages;
    const QString missing = packages.filePath("missing.inf");
    EXPECT_EQ(errorOf(addDriverToStore(missing)), DriverError::FileNotFound);
    EXPECT_EQ(errorOf(removeDriverFromStore(missing)), DriverError::FileNotFound);
    // A directory path is treated the same as a missing file.
    EXPECT_EQ(errorOf(addDriverToStore(packages.path())), DriverError::FileNotFound);
    EXPECT_FALSE(isDriverInStore(missing));
    // Failed adds must not even create the drivers folder.
    EXPECT_FALSE(QFile::exists(root.path() + "/drivers"));
}

TEST(DriverStore, TheQueryWritesNothing)
{
    ScopedSystemRoot root;
    QTemporaryDir packages;
    const QString inf = writeInf(packages, "driver.inf", "[Version]\n");
    EXPECT_FALSE(isDriverInStore(inf));
    // A lookup in an empty store leaves the root completely empty, with no folder and no lock
    // file.
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

#include "winsim/store_file.h"
#include "qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

// What a read found: the contents, "missing", or "unreadable".
QByteArray readOutcome(const QString& path)
{
    const auto contents = readStoreFile(path);
    if (!contents)
        return "unreadable";
    return contents->value_or("missing");
}

} // namespace

TEST(StoreFile, ReadsWhatItWroteAndTellsMissingFromUnreadable)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("record");
    EXPECT_EQ(readOutcome(path), "missing");
    EXPECT_EQ(readOutcome(folder.filePath("no-folder/record")), "missing");
    ASSERT_TRUE(writeStoreFile(path, "first"));
    ASSERT_TRUE(writeStoreFile(path, "second"));
    EXPECT_EQ(readOutcome(path), "second");
    ASSERT_TRUE(removeStoreFile(path));
    ASSERT_TRUE(removeStoreFile(path));
    EXPECT_EQ(readOutcome(path), "missing");

    EXPECT_EQ(readOutcome(folder.path()), "unreadable");
    EXPECT_FALSE(writeStoreFile(folder.path(), "x").has_value());
    EXPECT_FALSE(writeStoreFile(folder.filePath("no-folder/record"), "x").has_value());
    // Nothing but the folder's own entries is left of the failed writes.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// What writes of a file that a kill cut short left beside it goes with the
// next write under the store's lock: only regular files of the temporary
// name pattern of that very file, in its folder.
TEST(StoreFile, AWriteUnderTheLockRemovesWhatCutShortWritesOfTheFileLeft)
{
    QTemporaryDir folder;
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath("sub") && root.mkpath("HKLM.Folder"));
    const auto leave = [&root](const QString& name) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left over");
    };
    const QStringList cutShort{"HKLM.AbCdEf", "HKLM.q1w2e3"};
    const QStringList others{"HKLM.AbCdE", "HKLM.AbCdEfG", "HKLM.Ab-dEf", "HKCR.AbCdEf", "xHKLM.AbCdEf",
                             "sub/HKLM.AbCdEf", "outside"};
    for (const QString& name : cutShort + others)
        leave(name);
    ASSERT_TRUE(QFile::link(root.filePath("outside"), root.filePath("HKLM.Linked")));
    const QStringList kept = QStringList(others) << "HKLM.Linked" << "HKLM.Folder";

    // Without the lock, another write of the file may be half-way.
    ASSERT_TRUE(writeStoreFile(root.filePath("HKLM"), "unlocked"));
    for (const QString& name : cutShort + kept)
        EXPECT_TRUE(QFileInfo(root.filePath(name)).exists()) << name.toStdString();

    const StoreLock lock(root.filePath("HKLM.lock"));
    ASSERT_TRUE(lock.status());
    ASSERT_TRUE(writeStoreFile(lock, root.filePath("HKLM"), "locked"));
    EXPECT_EQ(readOutcome(root.filePath("HKLM")), "locked");
    for (const QString& name : cutShort)
        EXPECT_FALSE(QFileInfo(root.filePath(name)).exists()) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo(root.filePath(name)).exists()) << name.toStdString();
    EXPECT_EQ(readOutcome(root.filePath("outside")), "left over");
}

TEST(StoreLock, TakesOverTheLockOfAHolderThatDied)
{
    QTemporaryDir folder;
    // A lock file as a holder leaves it when it dies: this process's lock
    // file with the number of a process that has ended.
    QByteArray contents;
    {
        const StoreLock probe(folder.filePath("probe.lock"));
        ASSERT_TRUE(probe.status());
        QFile probeFile(folder.filePath("probe.lock"));
        ASSERT_TRUE(probeFile.open(QIODevice::ReadOnly));
        contents = probeFile.readAll();
    }
    QProcess ended;
    ended.start("/bin/true", QStringList());
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId(); // known only while it runs
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(contents.startsWith(ownPid + '\n'));
    contents.replace(0, ownPid.size(), QByteArray::number(endedPid));
    const QString lockPath = folder.filePath(".lock");
    QFile stale(lockPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(contents);
    stale.close();

    QElapsedTimer timer;
    timer.start();
    const StoreLock lock(lockPath);
    EXPECT_TRUE(lock.status());
    EXPECT_LT(timer.elapsed(), 10'000);
}

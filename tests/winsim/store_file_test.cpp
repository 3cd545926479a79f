#include "winsim/store_file.h"

#include "platform/replacement_file.h"
#include "qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Files that hold the machine's state are for others to read at most, also
// where an older program left one that they could write; a file kept from
// others stays so.
TEST(StoreFile, WritesWhatOthersMayReadButNotChange)
{
    const struct {
        const char* name;
        std::optional<mode_t> before; // none: no file yet
        mode_t after;
    } cases[] = {
        {.name = "a new file", .before = std::nullopt, .after = 0644},
        {.name = "a file that others may write", .before = 0666, .after = 0644},
        {.name = "an executable file of the group's", .before = 0775, .after = 0644},
        {.name = "a private file", .before = 0600, .after = 0600},
    };
    // Also when the creation mask would let others write.
    const mode_t mask = ::umask(0);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("record");
        if (test.before) {
            ASSERT_TRUE(writeStoreFile(path, "old"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), *test.before), 0);
        }
        ASSERT_TRUE(writeStoreFile(path, "new"));
        EXPECT_EQ(readOutcome(path), "new");
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, test.after);
    }
    ::umask(mask);
}

// What writes of a file that a kill cut short left beside it goes with the
// next write, with the store's lock or without: only what carries the name
// of the program's temporaries for that very file, in its folder, and no
// lock. A user's file of any other name stays, and so does what older
// versions left (the file's name, a dot and six letters or digits), and the
// temporary of a write of the file under way elsewhere.
TEST(StoreFile, AWriteRemovesWhatCutShortWritesOfTheFileLeft)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "under the store's lock" : "without the store's lock");
        QTemporaryDir folder;
        const QDir root(folder.path());
        ASSERT_TRUE(root.mkpath("sub") && root.mkpath("HKLM.Folder"));
        const auto leave = [&root](const QString& name) {
            QFile file(root.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("left over");
        };
        const QString marked = ".HKLM.zentor-unfinished-";
        const QStringList cutShort{marked + "AbCdEf", marked + "q1w2e3"};
        const QStringList others{"HKLM.AbCdEf",
                                 "HKLM.q1w2e3",
                                 "HKLM.backup",
                                 marked + "AbCdE",
                                 marked + "AbCdEfG",
                                 ".HKCR.zentor-unfinished-AbCdEf",
                                 "sub/" + marked + "AbCdEf",
                                 "outside"};
        for (const QString& name : cutShort + others)
            leave(name);
        ASSERT_TRUE(QFile::link(root.filePath("outside"), root.filePath(marked + "Linked")));
        auto underWay = zentor::platform::ReplacementFile::createBeside(root.filePath("HKLM"), 0644);
        ASSERT_TRUE(underWay);
        const QStringList kept = QStringList(others)
                                 << marked + "Linked" << "HKLM.Folder" << QFileInfo(underWay->path()).fileName();

        if (locked) {
            const StoreLock lock(root.path());
            ASSERT_TRUE(lock.status());
            ASSERT_TRUE(writeStoreFile(lock, root.filePath("HKLM"), "new"));
        } else {
            ASSERT_TRUE(writeStoreFile(root.filePath("HKLM"), "new"));
        }
        EXPECT_EQ(readOutcome(root.filePath("HKLM")), "new");
        for (const QString& name : cutShort)
            EXPECT_FALSE(QFileInfo(root.filePath(name)).exists()) << name.toStdString();
        for (const QString& name : kept)
            EXPECT_TRUE(QFileInfo(root.filePath(name)).exists()) << name.toStdString();
        EXPECT_EQ(readOutcome(root.filePath("outside")), "left over");
    }
}

// A holder lets go of the lock however it ends: a waiter takes it once the
// holder is killed, without waiting out the lock's time limit.
TEST(StoreLock, IsFreeOnceItsHolderIsKilled)
{
    QTemporaryDir folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const StoreLock lock(folder.path());
        const char answer = lock.status() ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    QElapsedTimer timer;
    timer.start();
    std::thread waiter([&] {
        const StoreLock lock(folder.path());
        EXPECT_TRUE(lock.status());
    });
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    waiter.join();
    EXPECT_LT(timer.elapsed(), 10'000);
}

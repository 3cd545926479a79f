#include "sql/database_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

using dovrel4::util::irregularDatabaseFile;
using dovrel4::util::moveDatabaseFiles;
using dovrel4::util::removeCompanionFiles;
using dovrel4::util::removeDatabaseFiles;

namespace {

class DatabaseFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    void write(const QString& name, const QByteArray& content) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // "name=content" of every entry, sorted; a folder as "name/".
    QStringList entries() const
    {
        QStringList found;
        for (const QFileInfo& entry : QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                     | QDir::NoDotAndDotDot, QDir::Name)) {
            QFile file(entry.filePath());
            found << (entry.isDir() ? entry.fileName() + "/"
                                    : entry.fileName() + "=" + (file.open(QIODevice::ReadOnly) ? file.readAll() : ""));
        }
        return found;
    }

    QTemporaryDir dir;
};

} // namespace

// The file takes its log and index along; what the new name had beside it
// of its own goes, also where the moved file has no such companion.
TEST_F(DatabaseFilesTest, AMovedFileTakesItsCompanionsAndLeavesNoStaleOneBesideIt)
{
    write("db", "main");
    write("db-wal", "log");
    write("db-shm", "index");
    write("old", "old main");
    write("old-journal", "old journal");
    write("old-wal", "old log");

    EXPECT_TRUE(moveDatabaseFiles(path("db"), path("old")));
    EXPECT_EQ(entries(), (QStringList{"old=main", "old-shm=index", "old-wal=log"}));
}

// A companion that cannot move (a folder stands at its new name) brings
// back what moved already.
TEST_F(DatabaseFilesTest, AMoveThatCannotBeCompletedIsUndone)
{
    write("db", "main");
    write("db-wal", "log");
    write("db-shm", "index");
    ASSERT_TRUE(QDir(dir.path()).mkpath("aside-shm/in-the-way"));

    EXPECT_FALSE(moveDatabaseFiles(path("db"), path("aside")));
    EXPECT_EQ(entries(), (QStringList{"aside-shm/", "db=main", "db-shm=index", "db-wal=log"}));
    EXPECT_FALSE(moveDatabaseFiles(path("missing"), path("aside")));
}

// A link in a companion's place goes as a link, also when it points
// nowhere; what it points to stays.
TEST_F(DatabaseFilesTest, RemovesTheCompanionsWithOrWithoutTheFile)
{
    write("db", "main");
    write("db-journal", "journal");
    write("target", "kept");
    ASSERT_TRUE(QFile::link(path("target"), path("db-wal")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("db-shm")));

    EXPECT_TRUE(removeCompanionFiles(path("db")));
    EXPECT_EQ(entries(), (QStringList{"db=main", "target=kept"}));
    EXPECT_TRUE(removeDatabaseFiles(path("db")));
    EXPECT_EQ(entries(), QStringList{"target=kept"});

    ASSERT_TRUE(QDir(dir.path()).mkpath("other-wal/in-the-way"));
    write("other-journal", "journal");
    EXPECT_FALSE(removeCompanionFiles(path("other")));
    EXPECT_EQ(entries(), (QStringList{"other-wal/", "target=kept"}));
}

// What SQLite would open, as it would open it: the database file through a
// link, its companions never so.
TEST(DatabaseFiles, NamesTheFirstFileThatIsNotARegularOne)
{
    const auto pipe = [](const QString& path) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    };
    const auto replaceByLink = [](const QString& path, const QString& target) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    };
    const struct {
        const char* name;
        std::function<void(const QDir& dir)> plant; // beside the regular file "db"
        const char* irregular;                      // nullptr: none
    } cases[] = {
        {.name = "regular files",
         .plant = [](const QDir& dir) { ASSERT_TRUE(QFile(dir.filePath("db-wal")).open(QIODevice::WriteOnly)); },
         .irregular = nullptr},
        {.name = "no database file yet",
         .plant = [](const QDir& dir) { ASSERT_TRUE(QFile::remove(dir.filePath("db"))); }, .irregular = nullptr},
        {.name = "a pipe as the database file",
         .plant =
             [&](const QDir& dir) {
                 ASSERT_TRUE(QFile::remove(dir.filePath("db")));
                 pipe(dir.filePath("db"));
             },
         .irregular = "db"},
        {.name = "a pipe as the journal", .plant = [&](const QDir& dir) { pipe(dir.filePath("db-journal")); },
         .irregular = "db-journal"},
        {.name = "a pipe as the index", .plant = [&](const QDir& dir) { pipe(dir.filePath("db-shm")); },
         .irregular = "db-shm"},
        {.name = "a folder as the log",
         .plant = [](const QDir& dir) { ASSERT_TRUE(QDir().mkdir(dir.filePath("db-wal"))); }, .irregular = "db-wal"},
        {.name = "the database file as a link to a regular file",
         .plant = [&](const QDir& dir) {
             ASSERT_TRUE(QFile::copy(dir.filePath("db"), dir.filePath("real")));
             replaceByLink(dir.filePath("db"), dir.filePath("real"));
         },
         .irregular = nullptr},
        {.name = "the database file as a link to a pipe",
         .plant =
             [&](const QDir& dir) {
                 pipe(dir.filePath("real"));
                 replaceByLink(dir.filePath("db"), dir.filePath("real"));
             },
         .irregular = "db"},
        {.name = "the log as a link to a regular file",
         .plant = [&](const QDir& dir) { replaceByLink(dir.filePath("db-wal"), dir.filePath("db")); },
         .irregular = "db-wal"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir base;
        const QDir dir(base.path());
        QFile database(dir.filePath("db"));
        ASSERT_TRUE(database.open(QIODevice::WriteOnly));
        database.close();
        test.plant(dir);

        const std::optional<QString> irregular = irregularDatabaseFile(dir.filePath("db"));

        EXPECT_EQ(irregular, test.irregular ? std::optional(dir.filePath(test.irregular)) : std::nullopt);
    }
}

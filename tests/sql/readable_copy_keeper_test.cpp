#include "sql/readable_copy_keeper.h"

#include "qt_printers.h"
#include "scratch_database.h"
#include "sql/readable_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using dovrel4::util::CopyState;
using dovrel4::util::ReadableCopyKeeper;
using dovrel4::util::readableCopyPath;
using dovrel4::util::readableCopyState;
using zentor::testing::ScratchDatabase;

namespace {

// A database in write-ahead logging with one row, and a copy as the case
// wants it when a keeper begins.
class CopiedDatabase {
public:
    CopiedDatabase()
    {
        db.exec("PRAGMA journal_mode = WAL;");
        db.exec("CREATE TABLE t (v integer);");
        db.exec("INSERT INTO t VALUES (1);");
    }

    void makeCopy(CopyState state)
    {
        if (state == CopyState::Missing)
            return;
        ASSERT_EQ(dovrel4::util::publishReadableCopy(db.database()), std::nullopt);
        if (state == CopyState::Outdated) {
            ASSERT_EQ(dovrel4::util::markReadableCopyOutdated(db.path()), std::nullopt);
        }
    }

    int rowsInCopy() const { return ScratchDatabase::attach(readableCopyPath(db.path())).count("t"); }

    ScratchDatabase db{"zentor.registry"};
};

const char* nameOf(CopyState state)
{
    switch (state) {
    case CopyState::Missing:
        return "missing";
    case CopyState::Current:
        return "current";
    case CopyState::Outdated:
        return "outdated";
    }
    return "?";
}

} // namespace

// A copy is made when the connection committed a change, or when the one
// there was missing or outdated as the keeper began; the first commit marks
// the old copy outdated before the change is on disk.
TEST(ReadableCopyKeeper, MakesACopyWhenOneIsDue)
{
    for (const CopyState state : {CopyState::Missing, CopyState::Current, CopyState::Outdated}) {
        for (const bool commits : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(state)) + (commits ? ", a commit" : ", no commit"));
            CopiedDatabase fixture;
            fixture.makeCopy(state);
            ReadableCopyKeeper keeper(fixture.db.database());
            if (commits) {
                fixture.db.exec("INSERT INTO t VALUES (2);");
                EXPECT_EQ(readableCopyState(fixture.db.path()),
                          state == CopyState::Missing ? CopyState::Missing : CopyState::Outdated);
            }
            const bool due = commits || state != CopyState::Current;
            EXPECT_EQ(keeper.publish(), due);
            EXPECT_EQ(readableCopyState(fixture.db.path()), CopyState::Current);
            EXPECT_EQ(fixture.rowsInCopy(), commits ? 2 : 1);
            // Made once: the next is due with the next change.
            EXPECT_EQ(keeper.publish(), false);
            fixture.db.exec("INSERT INTO t VALUES (3);");
            EXPECT_EQ(readableCopyState(fixture.db.path()), CopyState::Outdated);
            EXPECT_EQ(keeper.publish(), true);
            EXPECT_EQ(fixture.rowsInCopy(), commits ? 3 : 2);
        }
    }
}

// Another file that took the database's name has a copy of its own to make:
// the replaced one's keeper leaves the copy alone.
TEST(ReadableCopyKeeper, MakesNoCopyOfAReplacedFile)
{
    const CopiedDatabase copied;
    const ScratchDatabase& db = copied.db;
    ReadableCopyKeeper keeper(db.database());
    db.exec("INSERT INTO t VALUES (2);");
    {
        ScratchDatabase replacement{"zentor.registry"};
        replacement.exec("CREATE TABLE t (v integer);");
        replacement.close();
        ASSERT_TRUE(QFile::rename(replacement.path(), db.path() + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(db.path() + ".new").constData(), QFile::encodeName(db.path()).constData()),
                  0);
    }
    EXPECT_EQ(keeper.publish(), false);
    EXPECT_FALSE(QFile::exists(readableCopyPath(db.path())));
}

// Nor is a copy put in a folder that others may change: they could have it
// written where they like.
TEST(ReadableCopyKeeper, MakesNoCopyInAFolderThatOthersMayChange)
{
    const CopiedDatabase copied;
    const ScratchDatabase& db = copied.db;
    const QString folder = QFileInfo(db.path()).absolutePath();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ReadableCopyKeeper keeper(db.database());
    const auto published = keeper.publish();
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().toStdString(), (folder + " is writable by everyone").toStdString());
    EXPECT_FALSE(QFile::exists(readableCopyPath(db.path())));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(keeper.publish(), true);
}

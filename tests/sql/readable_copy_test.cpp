#include "sql/readable_copy.h"

#include "qt_printers.h"
#include "scratch_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>

using dovrel4::util::CopyState;
using dovrel4::util::publishReadableCopy;
using dovrel4::util::readableCopyPath;
using dovrel4::util::readableCopyState;
using zentor::testing::ScratchDatabase;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A reader of the copy as another user's zentor opens it.
class CopyReader {
public:
    explicit CopyReader(const QString& databasePath) : name("COPY_READER_" + QUuid::createUuid().toString())
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        dovrel4::util::useReadableCopy(database, databasePath);
        opened = database.open();
    }
    ~CopyReader() { QSqlDatabase::removeDatabase(name); }
    CopyReader(const CopyReader&) = delete;
    CopyReader& operator=(const CopyReader&) = delete;

    bool isOpen() const { return opened; }
    // The rows of the table, or -1 with the driver's error.
    int count(const QString& table) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        return query.exec("SELECT count(*) FROM " + table + ";") && query.next() ? query.value(0).toInt() : -1;
    }
    QString write() const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        return query.exec("INSERT INTO t VALUES (0);") ? QString() : query.lastError().databaseText();
    }

private:
    QString name;
    bool opened = false;
};

// A database in write-ahead logging whose last rows are still in the log,
// as they are while the connection that wrote them is open.
class ReadableCopyTest : public ::testing::Test {
protected:
    ReadableCopyTest()
    {
        db.exec("PRAGMA journal_mode = WAL;");
        db.exec("CREATE TABLE t (v integer);");
        db.exec("INSERT INTO t VALUES (1), (2), (3);");
    }

    QString copy() const { return readableCopyPath(db.path()); }
    QStringList folderEntries() const
    {
        return QFileInfo(db.path()).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    ScratchDatabase db{"zentor.registry"};
};

} // namespace

// The copy holds what the log holds too, in one file that a reader reads
// alone: the rollback journal in its header, and nothing beside it.
TEST_F(ReadableCopyTest, PublishesAWholeCopyInTheRollbackJournalForAllToRead)
{
    EXPECT_EQ(readableCopyState(db.path()), CopyState::Missing);
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);

    EXPECT_EQ(copy(), db.path() + ".readable");
    EXPECT_EQ(readableCopyState(db.path()), CopyState::Current);
    EXPECT_EQ(modeOf(copy()), 0644u);
    const QByteArray header = contentOf(copy()).left(20);
    ASSERT_EQ(header.size(), 20);
    EXPECT_EQ(header[18], 1);
    EXPECT_EQ(header[19], 1);
    EXPECT_EQ(folderEntries(), (QStringList{"zentor.registry", "zentor.registry-shm", "zentor.registry-wal",
                                            "zentor.registry.readable"}));
    EXPECT_EQ(ScratchDatabase::attach(copy()).count("t"), 3);
}

// The copy is replaced, never written: a reader that opened it keeps the
// one it opened, with the rows it had, and the next reader gets the new.
TEST_F(ReadableCopyTest, AReaderKeepsTheCopyItOpenedWhileANewOneTakesItsPlace)
{
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);
    const CopyReader before(db.path());
    ASSERT_TRUE(before.isOpen());
    ASSERT_EQ(before.count("t"), 3);

    db.exec("INSERT INTO t VALUES (4);");
    ASSERT_EQ(dovrel4::util::markReadableCopyOutdated(db.path()), std::nullopt);
    EXPECT_EQ(readableCopyState(db.path()), CopyState::Outdated);
    EXPECT_EQ(before.count("t"), 3);
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);

    EXPECT_EQ(readableCopyState(db.path()), CopyState::Current);
    EXPECT_EQ(before.count("t"), 3);
    const CopyReader after(db.path());
    EXPECT_EQ(after.count("t"), 4);
}

// The copy's readers take no lock at all: a program that holds every lock
// on the copy does not keep them from reading. They may not write, and a
// folder whose name a URI would read otherwise is the folder.
TEST_F(ReadableCopyTest, ReadersOfTheCopyTakeNoLockAndMayNotWrite)
{
    QTemporaryDir folder;
    const QString odd = folder.filePath("a b?c#d%20e");
    ASSERT_TRUE(QDir().mkpath(odd));
    ScratchDatabase oddlyPlaced = ScratchDatabase::attach(odd + "/zentor.registry");
    oddlyPlaced.exec("CREATE TABLE t (v integer);");
    oddlyPlaced.exec("INSERT INTO t VALUES (7);");
    ASSERT_EQ(publishReadableCopy(oddlyPlaced.database()), std::nullopt);

    ScratchDatabase holder = ScratchDatabase::attach(readableCopyPath(oddlyPlaced.path()));
    holder.exec("BEGIN EXCLUSIVE;");
    holder.exec("INSERT INTO t VALUES (8);");

    const CopyReader reader(oddlyPlaced.path());
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.count("t"), 1);
    EXPECT_TRUE(reader.write().contains("readonly")) << reader.write().toStdString();
    holder.exec("ROLLBACK;");
}

// A copy gets its mode only once it has its name: one that a run killed
// between the two left owner-only is no copy for its readers, and is made
// again like an outdated one.
TEST_F(ReadableCopyTest, ACopyThatItsReadersMayNotOpenIsOutdated)
{
    const struct {
        mode_t mode;
        CopyState state;
    } cases[] = {
        {.mode = 0644, .state = CopyState::Current},
        {.mode = 0600, .state = CopyState::Outdated},
        {.mode = 0640, .state = CopyState::Outdated},
        {.mode = 0666, .state = CopyState::Outdated},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(QString::number(each.mode, 8).toStdString());
        ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);
        ASSERT_EQ(::chmod(QFile::encodeName(copy()).constData(), each.mode), 0);
        EXPECT_EQ(readableCopyState(db.path()), each.state);
    }
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);
    EXPECT_EQ(modeOf(copy()), 0644u);
    EXPECT_EQ(readableCopyState(db.path()), CopyState::Current);
}

// The new copy under way is open to its owner alone, and its writer holds
// it locked: a lock on a file of its name holds up the next copy only where
// only the owner may open that file. One that others may open (as an earlier
// version left it, killed as it gave the copy its mode before its name) is
// no copy under way, whoever holds it: it goes.
TEST_F(ReadableCopyTest, OnlyAnOwnerOnlyNewCopyThatALockHoldsIsOneUnderWay)
{
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);
    db.exec("INSERT INTO t VALUES (4);");
    const QString part = copy() + ".new";
    const struct {
        mode_t mode;
        std::optional<QString> error;
    } cases[] = {
        {.mode = 0644, .error = std::nullopt},
        {.mode = 0604, .error = std::nullopt},
        {.mode = 0600, .error = QString("Device or resource busy")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(QString::number(each.mode, 8).toStdString());
        {
            QFile left(part);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            left.write("half a copy");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(part).constData(), each.mode), 0);
        QFile holder(part);
        ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        const QByteArray oldCopy = contentOf(copy());

        EXPECT_EQ(publishReadableCopy(db.database()), each.error);

        if (each.error) {
            EXPECT_EQ(contentOf(copy()), oldCopy);
            EXPECT_EQ(contentOf(part), "half a copy");
            holder.close();
            ASSERT_TRUE(QFile::remove(part));
        } else {
            EXPECT_EQ(ScratchDatabase::attach(copy()).count("t"), 4);
            EXPECT_EQ(modeOf(copy()), 0644u);
            EXPECT_FALSE(QFileInfo::exists(part));
        }
    }
}

// A copy that cannot be made leaves the copy there was, and nothing of the
// new one.
TEST_F(ReadableCopyTest, ACopyThatFailsLeavesTheOldOneAndNothingElse)
{
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);
    db.exec("INSERT INTO t VALUES (4);");
    const QByteArray oldCopy = contentOf(copy());

    struct Failure {
        const char* what;
        std::function<void()> cause;
        std::function<void()> end{};
        QString error;
    };
    ScratchDatabase otherWriter = ScratchDatabase::attach(db.path());
    const Failure failures[] = {
        {.what = "another program writes the database",
         .cause = [&] { otherWriter.exec("BEGIN IMMEDIATE;"); },
         .end = [&] { otherWriter.exec("ROLLBACK;"); },
         .error = "Another program writes the database: database is locked"},
        {.what = "the new copy's name is taken by a folder",
         .cause = [&] { ASSERT_TRUE(QDir().mkpath(copy() + ".new/x")); },
         .end = [&] { ASSERT_TRUE(QDir(copy() + ".new").removeRecursively()); },
         .error = "Is a directory"},
        {.what = "a journal beside the new copy cannot go",
         .cause = [&] { ASSERT_TRUE(QDir().mkpath(copy() + ".new-journal/x")); },
         .end = [&] { ASSERT_TRUE(QDir(copy() + ".new-journal").removeRecursively()); },
         .error = "A journal of an earlier copy cannot be removed: " + copy() + ".new"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        const QStringList before = folderEntries();
        failure.cause();
        const QStringList caused = folderEntries();
        EXPECT_EQ(publishReadableCopy(db.database()), failure.error);
        EXPECT_EQ(contentOf(copy()), oldCopy);
        EXPECT_EQ(folderEntries(), caused);
        failure.end();
        EXPECT_EQ(folderEntries(), before);
    }
    ASSERT_EQ(publishReadableCopy(db.database()), std::nullopt);
    EXPECT_EQ(ScratchDatabase::attach(copy()).count("t"), 4);
}

// Redactions change what the copy shows and nothing of the database: each
// value that may change goes through the function and its answer takes its
// place, with no byte of what it held left in the copy's file (a long
// value's overflow pages included); values that may not change and NULLs
// never reach the function. A redaction that cannot be applied fails the
// copy, and the copy there was stays.
TEST_F(ReadableCopyTest, ShowsRedactedValuesInTheCopyAlone)
{
    const QString longValue = "hide " + QString(5000, 'x') + " secret-3";
    db.exec("CREATE TABLE s (id integer primary key, w text);");
    db.exec("INSERT INTO s (w) VALUES ('keep secret-1'), ('hide secret-2'), (NULL), ('hide plain'), ('" + longValue
            + "');");
    QStringList judged;
    const dovrel4::util::CopyRedaction hidden{.table = "s",
                                              .column = "w",
                                              .mayChange = [](std::string_view utf8) { return utf8.starts_with("hide"); },
                                              .redacted = [&judged](const QString& value) {
                                                  judged << value;
                                                  return value.contains("secret") ? QString("hide ***") : value;
                                              }};

    ASSERT_EQ(publishReadableCopy(db.database(), {hidden}), std::nullopt);

    EXPECT_EQ(judged, (QStringList{"hide secret-2", "hide plain", longValue}));
    const auto values = [](const ScratchDatabase& database) {
        QStringList found;
        for (QSqlQuery query = database.exec("SELECT quote(w) FROM s ORDER BY id;"); query.next();)
            found << query.value(0).toString();
        return found;
    };
    EXPECT_EQ(values(ScratchDatabase::attach(copy())),
              (QStringList{"'keep secret-1'", "'hide ***'", "NULL", "'hide plain'", "'hide ***'"}));
    EXPECT_EQ(values(db), (QStringList{"'keep secret-1'", "'hide secret-2'", "NULL", "'hide plain'",
                                       "'" + longValue + "'"}));
    const QByteArray copied = contentOf(copy());
    EXPECT_FALSE(copied.contains("secret-2") || copied.contains("secret-3"));
    EXPECT_EQ(modeOf(copy()), 0644u);

    const QStringList before = folderEntries();
    const dovrel4::util::CopyRedaction unknown{
        .table = "s",
        .column = "missing",
        .mayChange = [](std::string_view) { return true; },
        .redacted = [](const QString& value) { return value; }};
    EXPECT_EQ(publishReadableCopy(db.database(), {unknown}), "no such column: missing");
    EXPECT_EQ(contentOf(copy()), copied);
    EXPECT_EQ(folderEntries(), before);
}

#include "log_files.h"
#include "logging/log_file_family.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LogOptions optionsIn(const QString& directory, const QString& prefix)
{
    LogOptions options;
    options.directory = directory;
    options.fileNamePrefix = prefix;
    return options;
}

// The name of the file made, which the test closes at once.
QString created(const LogFileFamily& family, const QDateTime& openedAt)
{
    const std::optional<NewLogFile> file = family.createFile(openedAt);
    if (!file)
        return {};
    ::close(file->descriptor);
    return file->name;
}

} // namespace

TEST(LogFileFamily, NamesAFileAfterItsTimeAndAvoidsTakenNames)
{
    QTemporaryDir folder;
    const LogFileFamily family(optionsIn(folder.path(), "zentor-"));
    const QDateTime openedAt(QDate(2026, 12, 13), QTime(10, 50, 31));
    const QString logs = folder.filePath("logs");

    const QString first = created(family, openedAt);
    EXPECT_EQ(first, logs + "/zentor-2026-12-13_10-50-31.log");
    EXPECT_TRUE(QFileInfo(first).isFile());
    EXPECT_EQ(created(family, openedAt), logs + "/zentor-2026-12-13_10-50-31_1.log");
    EXPECT_EQ(created(family, openedAt), logs + "/zentor-2026-12-13_10-50-31_2.log");
}

// Whoever may put entries into the folder cannot make the logger write
// through a link: a name taken by a link is taken, whether it leads to a file
// or nowhere, and what it leads to stays as it was.
TEST(LogFileFamily, NeverOpensALinkAtTheNameOrWhatItLeadsTo)
{
    QTemporaryDir folder;
    const LogFileFamily family(optionsIn(folder.path(), "zentor-"));
    const QDateTime openedAt(QDate(2026, 12, 13), QTime(10, 50, 31));
    const QString logs = folder.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString victim = folder.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("root's own\n");
    file.close();
    ASSERT_TRUE(QFile::link(victim, logs + "/zentor-2026-12-13_10-50-31.log"));
    ASSERT_TRUE(QFile::link(folder.filePath("planted"), logs + "/zentor-2026-12-13_10-50-31_1.log"));

    EXPECT_EQ(created(family, openedAt), logs + "/zentor-2026-12-13_10-50-31_2.log");
    EXPECT_EQ(readLines(victim), QStringList{"root's own"});
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("planted")));
}

TEST(LogFileFamily, MakesFilesReadableByAllAndWritableByTheOwnerWhateverTheUmask)
{
    QTemporaryDir folder;
    const mode_t previous = ::umask(0);
    const QString name = created(LogFileFamily(optionsIn(folder.path(), "zentor-")), QDateTime::currentDateTime());
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(LogFileFamily, CategoryPrefixNamesItsOwnFiles)
{
    QTemporaryDir folder;
    const LogFileFamily family(optionsIn(folder.path(), "zentor.io."));
    EXPECT_EQ(QFileInfo(created(family, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))).fileName(),
              "zentor.io.2026-01-02_03-04-05.log");
}

// The oldest files go, but never through a link: a link among the family's
// names is neither counted nor removed, and what it leads to stays.
TEST(LogFileFamily, PruningTakesRegularFilesOnly)
{
    QTemporaryDir folder;
    const QString logs = folder.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QDateTime start = QDateTime::currentDateTime().addDays(-10);
    for (int day = 0; day < 3; ++day)
        makeFile(logs + QStringLiteral("/zentor-2026-01-0%1_00-00-00.log").arg(day + 1), start.addDays(day));
    const QString victim = folder.filePath("victim.log");
    makeFile(victim, start.addDays(-1));
    ASSERT_TRUE(QFile::link(victim, logs + "/zentor-2025-12-31_00-00-00.log"));

    EXPECT_EQ(LogFileFamily(optionsIn(folder.path(), "zentor-")).removeOldFiles(2), 1);

    EXPECT_EQ(fileNames(logs), QStringList({"zentor-2025-12-31_00-00-00.log", "zentor-2026-01-03_00-00-00.log"}));
    EXPECT_TRUE(QFileInfo::exists(victim));
}

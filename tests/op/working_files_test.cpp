#include "op/working_files.h"

#include "case_name.h"
#include "message_capture.h"
#include "op/postponed_operation_store.h"
#include "qt_printers.h"
#include "registry_test.h"
#include "step/installation_journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::op {
namespace {

// A run's working files in a temporary folder, written down as a run writes
// them (and two that lie outside it, which are not), beside a file of the
// user's and one that a run given another folder left.
class WorkingFilesTest : public zentor::testing::RegistryTest {
protected:
    void SetUp() override
    {
        for (const QString file : {"download/a.zentor", "download/zentor-unpacked/a.zentor/data/x.txt",
                                   "uninstalled/InstallDirectory/lib/lib.txt", "mine.txt"})
            write(file);
        recordWorkingFolders(registry, tempDir(), {path("download")});
        recordWorkingFiles(registry, tempDir(),
                           {path("download/a.zentor"), path("download/zentor-unpacked/a.zentor"),
                            path("uninstalled"), work.filePath("outside.txt"), tempDir()});
        write("other/download/b.zentor", "");
        recordWorkingFiles(registry, path("other"), {path("other/download/b.zentor")});
    }

    QString tempDir() const { return work.filePath("tmp"); }
    QString path(const QString& relative) const { return tempDir() + "/" + relative; }

    void write(const QString& relative, const QByteArray& content = "x") const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QStringList entries() const
    {
        QStringList found;
        QDirIterator it(tempDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(tempDir()).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    QStringList rows() const
    {
        QStringList found;
        const std::vector<registry::WorkingFileEntry> entries = registry.workingFiles().value();
        for (const registry::WorkingFileEntry& entry : entries)
            found << QDir(entry.temporary_folder).filePath(entry.path);
        return found;
    }

    // Everything the work folder holds, the temporary folder and what lies
    // beside and above it included.
    QStringList everything() const
    {
        QStringList found;
        QDirIterator it(work.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(work.path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    QTemporaryDir work;
};

TEST_F(WorkingFilesTest, GoWithTheFoldersTheyLeaveEmptyAndAreForgotten)
{
    removeWorkingFiles(registry, tempDir());

    // The other folder's wait for a run given it; nothing outside was written down.
    EXPECT_EQ(entries(), (QStringList{"mine.txt", "other", "other/download", "other/download/b.zentor"}));
    EXPECT_EQ(rows(), QStringList{path("other/download/b.zentor")});
}

TEST_F(WorkingFilesTest, AFileOfTheUsersInTheirFolderKeepsTheFolder)
{
    write("download/notes.txt");
    removeWorkingFiles(registry, tempDir());

    EXPECT_EQ(entries(), (QStringList{"download", "download/notes.txt", "mine.txt", "other", "other/download",
                                      "other/download/b.zentor"}));
    EXPECT_EQ(rows(), QStringList{path("other/download/b.zentor")});
}

// A damaged or edited registry may hold any text in a row. A row is taken only
// when it names a plain place below its folder; any other is left alone,
// said once (its path with its control characters escaped) and forgotten.
// A NUL would otherwise end the name given to the system: ".." + NUL, judged
// a name, would empty the folder above the temporary folder.
TEST_F(WorkingFilesTest, ARowThatNamesNoPlainPlaceLeadsNoRemoval)
{
    write("../above/keep.txt");
    write("other/download/keep.txt");
    removeWorkingFiles(registry, tempDir());
    const QString nul(QChar(0));
    const struct {
        const char* name;
        QString path;
        // How the warning shows it.
        QString shown;
    } cases[] = {
        {.name = ".. and a NUL", .path = ".." + nul, .shown = "..\\x00"},
        {.name = ".. and a NUL twice", .path = ".." + nul + "/.." + nul, .shown = "..\\x00/..\\x00"},
        {.name = ". and a NUL", .path = "." + nul, .shown = ".\\x00"},
        {.name = "a NUL and a climb after it", .path = "other" + nul + "/../..", .shown = "other\\x00/../.."},
        {.name = "empty", .path = "", .shown = ""},
        {.name = "the folder itself", .path = ".", .shown = "."},
        {.name = "above", .path = "..", .shown = ".."},
        {.name = "climbing", .path = "other/../..", .shown = "other/../.."},
        {.name = "a . part", .path = "./mine.txt", .shown = "./mine.txt"},
        {.name = "an empty part", .path = "other//download", .shown = "other//download"},
        {.name = "absolute", .path = tempDir() + "/mine.txt", .shown = tempDir() + "/mine.txt"},
        {.name = "a line break", .path = "mine.txt\n", .shown = "mine.txt\\x0a"},
        {.name = "a control character", .path = "other\x01", .shown = "other\\x01"},
        {.name = "a part longer than a name may be", .path = "other/" + QString(256, 'n'),
         .shown = "other/" + QString(256, 'n')},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(registry.addWorkingFiles({{.temporary_folder = tempDir(), .path = test.path}}), std::nullopt);
        const QStringList before = everything();
        const MessageCapture messages;

        removeWorkingFiles(registry, tempDir());
        removeWorkingFiles(registry, tempDir());

        EXPECT_EQ(everything(), before);
        const QString said = QStringLiteral("Leaving \"%1\", written down as working file").arg(test.shown);
        EXPECT_EQ(messages.texts(QtWarningMsg).filter(said).size(), 1) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(rows(), QStringList{path("other/download/b.zentor")});
    }
}

// The folder that a run cut short was given has gone, and another stands at
// its path now: here a link to this run's folder, which another user could
// plant there. Nothing that run made can stand in it: its rows are
// forgotten, and what this folder holds at their paths stays.
TEST_F(WorkingFilesTest, RowsOfAFolderThatHasGoneLeadNoRemovalWhereItStood)
{
    const QString gone = work.filePath("given");
    ASSERT_TRUE(QDir().mkpath(gone));
    recordWorkingFiles(registry, gone, {gone + "/mine.txt", gone + "/download/a.zentor"});
    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(QFile::link(tempDir(), gone));
    db.exec("DELETE FROM working_files WHERE temporary_folder = '" + tempDir() + "'");
    write("download/notes.txt");

    removeWorkingFiles(registry, tempDir());

    EXPECT_EQ(entries(), (QStringList{"download", "download/a.zentor", "download/notes.txt", "download/zentor-unpacked",
                                      "download/zentor-unpacked/a.zentor", "download/zentor-unpacked/a.zentor/data",
                                      "download/zentor-unpacked/a.zentor/data/x.txt", "mine.txt", "other",
                                      "other/download", "other/download/b.zentor", "uninstalled",
                                      "uninstalled/InstallDirectory", "uninstalled/InstallDirectory/lib",
                                      "uninstalled/InstallDirectory/lib/lib.txt"}));
    EXPECT_EQ(rows(), QStringList{path("other/download/b.zentor")});
}

// What older programs wrote down names its folder by its path alone: it is
// taken only where nobody else could have led that path to this folder.
// Where a link lies on it (here root's own, which passes for a working
// folder, and still could stand where another user's did) or a folder that
// others may write, its rows are said once and forgotten, and what this
// folder holds at their paths stays.
TEST_F(WorkingFilesTest, RowsOfAnOlderProgramAreTakenOnlyAlongAPathNobodyElseCanChange)
{
    removeWorkingFiles(registry, tempDir());
    const QString link = work.filePath("link");
    ASSERT_TRUE(QFile::link(tempDir(), link));
    const QFileDevice::Permissions ownersOnly = QFileInfo(work.path()).permissions();
    const QFileDevice::Permissions everyones = ownersOnly | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const struct {
        const char* name;
        QString folder;
        QFileDevice::Permissions workMode;
        QString fault;
    } cases[] = {
        {.name = "a link", .folder = link, .workMode = ownersOnly, .fault = link + " is a link"},
        {.name = "a folder that others may write", .folder = tempDir(), .workMode = everyones, .fault = work.path()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        write("download/keep.txt");
        ASSERT_EQ(registry.addWorkingFiles({{.temporary_folder = test.folder, .path = "download"}}), std::nullopt);
        ASSERT_TRUE(QFile::setPermissions(work.path(), test.workMode));
        const QStringList before = everything();
        const MessageCapture messages;

        removeWorkingFiles(registry, tempDir());
        removeWorkingFiles(registry, tempDir());

        ASSERT_TRUE(QFile::setPermissions(work.path(), ownersOnly));
        EXPECT_EQ(everything(), before);
        const QStringList said =
            messages.texts(QtWarningMsg).filter(QStringLiteral("Forgetting \"download\", written down as working file"));
        EXPECT_EQ(said.size(), 1) << messages.texts().join('\n').toStdString();
        EXPECT_TRUE(said.join('\n').contains("of the temporary folder \"" + test.folder +
                                          "\" without that folder's identity: its path is not one that only this "
                                          "user can change (" + test.fault))
            << said.join('\n').toStdString();
        EXPECT_EQ(rows(), QStringList{path("other/download/b.zentor")});
    }
}

// Each path an older program wrote down is judged on its own: rows by the
// folder's plain path go, while a row by a link to the same folder, read
// after them, is forgotten and what lies at its path stays.
TEST_F(WorkingFilesTest, RowsOfAnOlderProgramByALinkAreNotTakenForThoseByThePlainPath)
{
    db.exec("UPDATE working_files SET temporary_folder_identity = NULL");
    const QString link = work.filePath("link");
    ASSERT_TRUE(QFile::link(tempDir(), link));
    ASSERT_EQ(registry.addWorkingFiles({{.temporary_folder = link, .path = "mine.txt"}}), std::nullopt);
    const MessageCapture messages;

    removeWorkingFiles(registry, tempDir());

    EXPECT_EQ(entries(), (QStringList{"mine.txt", "other", "other/download", "other/download/b.zentor"}));
    EXPECT_EQ(messages.texts(QtWarningMsg).filter("Forgetting \"mine.txt\"").size(), 1)
        << messages.texts().join('\n').toStdString();
    EXPECT_EQ(rows(), QStringList{path("other/download/b.zentor")});
}

// What older programs wrote down names its folder by its path alone; it is
// still removed with the run given that folder. A folder that moved takes
// its rows with it.
struct FolderCase {
    const char* name;
    // Returns the folder as it is found now.
    std::function<QString(const QString& tempDir, const zentor::testing::ScratchDatabase& db)> arrange;
};

void PrintTo(const FolderCase& test, std::ostream* out)
{
    *out << test.name;
}

class WorkingFilesFound : public WorkingFilesTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(WorkingFilesFound, GoWithTheRunGivenTheirFolder)
{
    const QString folder = GetParam().arrange(tempDir(), db);

    removeWorkingFiles(registry, folder);

    EXPECT_FALSE(QFileInfo::exists(folder + "/download"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/uninstalled"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/mine.txt"));
    EXPECT_EQ(rows().size(), 1) << rows().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingFilesFound,
    ::testing::Values(FolderCase{.name = "RowsOfAnOlderProgram",
                                 .arrange =
                                     [](const QString& tempDir, const zentor::testing::ScratchDatabase& db) {
                                         db.exec("UPDATE working_files SET temporary_folder_identity = NULL");
                                         return tempDir;
                                     }},
                      FolderCase{.name = "AFolderThatMoved",
                                 .arrange =
                                     [](const QString& tempDir, const zentor::testing::ScratchDatabase&) {
                                         const QString moved = tempDir + "-moved";
                                         EXPECT_TRUE(QDir().rename(tempDir, moved));
                                         return moved;
                                     }}),
    zentor::test::caseName);

// Each keeps what it needs in place, and its rows with it; the rest goes.
struct KeepCase {
    const char* name;
    std::function<void(registry::PackageRegistry&, const QString& tempDir)> keep;
    QStringList kept = {};
    QStringList gone = {};
    // Beside the other folder's.
    qsizetype keptRows = 0;
};

void PrintTo(const KeepCase& test, std::ostream* out)
{
    *out << test.name;
}

class WorkingFilesKept : public WorkingFilesTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(WorkingFilesKept, StayWithTheirRows)
{
    const KeepCase& test = GetParam();
    test.keep(registry, tempDir());
    removeWorkingFiles(registry, tempDir());

    for (const QString& relative : test.kept)
        EXPECT_TRUE(QFileInfo::exists(path(relative))) << relative.toStdString();
    for (const QString& relative : test.gone)
        EXPECT_FALSE(QFileInfo::exists(path(relative))) << relative.toStdString();
    EXPECT_EQ(rows().size(), test.keptRows + 1) << rows().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingFilesKept,
    ::testing::Values(
        KeepCase{.name = "ByAPostponedOperation",
                 .keep =
                     [](registry::PackageRegistry& registry, const QString& tempDir) {
                         // A package that could not move aside stays where it was prepared.
                         const QString file = tempDir + "/download/a.zentor";
                         ASSERT_EQ(savePostponedOperation(
                                       registry, {.preparedPackages = {{.packageName = PackageName("a"),
                                                                        .packageFilePath = file,
                                                                        .unpackedDir = QDir(
                                                                            tempDir + "/download/zentor-unpacked/"
                                                                                      "a.zentor")}}}),
                                   std::nullopt);
                     },
                 .kept = {"download/a.zentor", "download/zentor-unpacked/a.zentor/data/x.txt"},
                 .gone = {"uninstalled"},
                 .keptRows = 3},
        KeepCase{.name = "ByAChangeInTheJournal",
                 .keep =
                     [](registry::PackageRegistry& registry, const QString&) {
                         step::InstallationJournal journal(registry, {});
                         ASSERT_TRUE(journal.record("a", {}));
                     },
                 .kept = {"download/a.zentor", "download/zentor-unpacked/a.zentor/data/x.txt",
                          "uninstalled/InstallDirectory/lib/lib.txt"},
                 .keptRows = 4}),
    zentor::test::caseName);

} // namespace
} // namespace zentor::op

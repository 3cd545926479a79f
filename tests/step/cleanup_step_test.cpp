/*
 * Tests a cleanup step that deletes scheduled files and folders and may also remove the
 * installation directory. Each test schedules paths or sets the installation directory, then calls
 * run(), which starts the step and expects exactly one finished signal carrying true. removals()
 * reads the captured "Removing" debug lines back to check what was removed and in what order. The
 * installation directory goes only when the registry lists no installed package and the directory
 * holds nothing but the program's own files and empty folders. Journal moves of an open change
 * keep the temporary folders they need, and relative paths end the process.
 */
#include "step/cleanup_step.h"

#include "platform/tree_removal.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "step/installation_journal.h"
#include "step_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::step {
namespace {

using test::writeFile;

class CleanupStepTest : public test::StepTest {
protected:
    // The removal lines in the order logged, with the paths made relative.
    QStringList removals() const
    {
        // Collects only the removal lines; for example, a logged `Removing file "<work>/f1"`
        // becomes `Removing file f1` once the work directory prefix and the quotes are stripped.
        QStringList lines;
        // The loop takes each text by value, so remove() edits a copy and leaves the capture
        // unchanged.
        for (QString text : capture.texts(QtDebugMsg)) {
            if (text.startsWith("Removing"))
                lines << text.remove(QDir(work.path()).absolutePath() + "/").remove('"');
        }
        return lines;
    }

    // Used for every step in these tests, including steps built apart from the fixture's own.
    bool run(CleanupStep& step)
    {
        // No event loop runs between start() and the check, so this relies on finished being
        // emitted inside start(); size()==1 also rejects a double emission.
        QSignalSpy finished(&step, &CleanupStep::finished);
        step.start();
        return finished.size() == 1 && finished.at(0).at(0).toBool();
    }

    // One step for the whole fixture, bound to its registry; tests that need another registry, or
    // none, build their own step.
    CleanupStep step{&registry};
};

TEST_F(CleanupStepTest, RemovesFilesFirstThenFoldersLastScheduledFirst)
{
    const QString root = QDir(work.path()).absolutePath();
    for (const char* folder : {"A", "B", "C"})
        writeFile(root + "/" + folder + "/inner/x", "x");
    writeFile(root + "/f1", "1");
    writeFile(root + "/f2", "2");
    // The folders are scheduled A, B, C, but the expected log removes them C, B, A, and only after
    // all the files.
    for (const char* folder : {"A", "B", "C"})
        step.scheduleRemoveDir(QDir(root + "/" + folder));
    step.scheduleRemoveFile(root + "/f1");
    step.scheduleRemoveFile(root + "/f2");
    // A path that does not exist is still logged as a removal and does not make run() return
    // false.
    step.scheduleRemoveFile(root + "/missing");

    EXPECT_TRUE(run(step));
    EXPECT_EQ(removals(), QStringList({"Removing file f1", "Removing file f2", "Removing file missing",
                                       "Removing dir C", "Removing dir B", "Removing dir A"}));
    for (const char* name : {"A", "B", "C", "f1", "f2"})
        EXPECT_FALSE(QFile::exists(root + "/" + name)) << name;

    // What was handled is forgotten; a second start only reports.
    EXPECT_TRUE(run(step));
    // Still six lines from the first run, so the second run removed nothing again.
    EXPECT_EQ(removals().size(), 6);
}

// A change that is still open may have to be undone from what waits in the
// temporary folders: they stay, with what holds them, and the rest goes.
TEST_F(CleanupStepTest, KeepsWhatAnOpenChangeInTheJournalNeeds)
{
    writeFile(tempPath("uninstalled/InstallDirectory/app/f"), "staged");
    writeFile(tempPath("download/app.zentor"), "package");
    writeFile(tempPath("download/zentor-unpacked/app.zentor/data/InstallDirectory/app/g"), "g");
    writeFile(tempPath("other/x"), "x");
    InstallationJournal journal(registry, installPath());
    // The first move took app/f from the install dir into uninstalled/, and the second brings
    // app/g from the unpacked download into it. The files under both temporary sources must
    // survive, because the change may still be undone.
    ASSERT_TRUE(journal.record("app", {.moves = {{installPath(), tempPath("uninstalled/InstallDirectory"), {"app/f"}},
                                                 {tempPath("download/zentor-unpacked/app.zentor/data/InstallDirectory"),
                                                  installPath(), {"app/g"}}}}));
    step.scheduleRemoveDir(QDir(tempPath("uninstalled")));
    // download/ is scheduled as a whole even though the unpacked folder inside it is needed; the
    // journal still keeps that part.
    step.scheduleRemoveDir(QDir(tempPath("download")));
    step.scheduleRemoveDir(QDir(tempPath("download/zentor-unpacked/app.zentor")));
    step.scheduleRemoveDir(QDir(tempPath("other")));
    step.scheduleRemoveFile(tempPath("download/app.zentor"));
    step.setInstallDir(QDir(installPath()));

    EXPECT_TRUE(run(step));
    // The filter keeps only entries not ending in '/', that is, files. Only the two files named by
    // the journal moves remain, while other/x and download/app.zentor are gone.
    EXPECT_EQ(test::treeOf(tempPath()).filter(QRegularExpression("[^/]$")),
              (QStringList{"download/zentor-unpacked/app.zentor/data/InstallDirectory/app/g",
                           "uninstalled/InstallDirectory/app/f"}));
    EXPECT_TRUE(QFileInfo::exists(installPath()));
}

TEST_F(CleanupStepTest, InstallationDirectoryGoesOnlyWhenNothingIsInstalled)
{
    writeFile(installPath("tmp/download/leftover.zentor"), "x");
    QDir().mkpath(installPath("bin/empty"));
    // A package that is only offered by a repository does not count as installed; only "kept"
    // holds the directory.
    registry.registerRepositoryPackages({zentor::testing::sampleRepositoryPackage("offered")});
    registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("kept"));
    step.setInstallDir(QDir(installPath()));

    EXPECT_TRUE(run(step));
    EXPECT_TRUE(QDir(installPath()).exists());

    // Deletes the only installed package, so the next run finds none and removes the directory.
    registry.deletePackage(registry.findPackageIds("kept", registry::PackageFilter::Installed).at(0));
    EXPECT_TRUE(run(step));
    EXPECT_FALSE(QDir(installPath()).exists());
    EXPECT_TRUE(removals().contains("Removing install dir install true"));

    // Once it is gone, nothing is looked up or logged about it.
    const int lines = int(capture.texts().size());
    EXPECT_TRUE(run(step));
    EXPECT_EQ(capture.texts().mid(lines).filter("install dir"), QStringList());
}

// Folders nested below the installation directory deeper than a path the
// system takes, with a file at the bottom.
void plantBelowALongPath(const QString& top)
{
    // Each level is created and opened relative to its parent's descriptor with mkdirat/openat, so
    // no long path is ever handed to the system. Twenty names of 240 characters make the bottom
    // more than 4800 characters deep.
    ASSERT_TRUE(QDir().mkpath(top));
    int folder = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray name(240, 'd');
    // The loop stops early if openat fails; folder is then negative and the ASSERT below fails.
    for (int depth = 0; depth < 20 && folder >= 0; ++depth) {
        ASSERT_EQ(::mkdirat(folder, name.constData(), 0755), 0);
        const int below = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        // The parent is closed as soon as the child is open, so at most two descriptors are held
        // at once.
        folder = below;
    }
    ASSERT_GE(folder, 0);
    const int file = ::openat(folder, "mine.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    ::close(file);
    ::close(folder);
}

// Only zentor's own files (its registry and temporary folder) and empty
// folders may go with the directory; anything else keeps it, and says so,
// and so does a folder that cannot be read, whose content is not known.
TEST_F(CleanupStepTest, InstallationDirectoryWithOtherFilesIsKept)
{
    // A folder outside the installation directory that the link cases point at; it must survive
    // every case.
    const QString outside = QDir(work.path()).absoluteFilePath("outside");
    writeFile(outside + "/keep.txt", "x");
    const struct {
        const char* name;
        std::function<void()> plant;
        bool kept;
        // What the warning says after the directory's name.
        QString keptFor = "holds other files";
    } cases[] = {
        {.name = "registry and temporary folder",
         .plant = [&] { writeFile(installPath("zentor.registry-journal"), "j"); },
         .kept = false},
        {.name = "a user's file", .plant = [&] { writeFile(installPath("notes.txt"), "mine"); }, .kept = true},
        {.name = "a hidden file deep in an empty-looking folder",
         .plant = [&] { writeFile(installPath("a/b/.keep"), ""); },
         .kept = true},
        {.name = "a link to a folder outside", .plant = [&] { QFile::link(outside, installPath("data")); }, .kept = true},
        {.name = "a link in the temporary folder's place",
         .plant = [&] { QFile::link(outside, installPath("tmp")); },
         .kept = true},
        {.name = "a folder in the registry's place",
         .plant = [&] { writeFile(installPath("zentor.registry-wal/x"), "x"); },
         .kept = true},
        {.name = "a file below a path longer than the system reads",
         .plant = [&] { plantBelowALongPath(installPath("deep")); },
         .kept = true,
         .keptFor = "which cannot be read: File name too long"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from the registry file and an empty nested folder, neither of which may
        // keep the directory on its own.
        writeFile(installPath("zentor.registry"), "db");
        QDir().mkpath(installPath("empty/deeper"));
        test.plant();
        // A fresh step per case. This test registers no installed package, so only the planted
        // content decides.
        CleanupStep withoutPackages(&registry);
        withoutPackages.setInstallDir(QDir(installPath()));
        QSignalSpy warnings(&withoutPackages, &CleanupStep::warning);

        EXPECT_TRUE(run(withoutPackages));
        EXPECT_EQ(QFileInfo::exists(installPath()), test.kept);
        // One warning when the directory is kept, and none when it goes.
        EXPECT_EQ(warnings.size(), test.kept ? 1 : 0);
        if (test.kept) {
            const QString warning = warnings.at(0).at(0).toString();
            EXPECT_TRUE(warning.startsWith("Installation directory " + QDir(installPath()).absolutePath() + " holds "))
                << warning.toStdString();
            EXPECT_TRUE(warning.endsWith(test.keptFor + "; it was kept.")) << warning.toStdString();
        }
        EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
        // Removes whatever remains, so the next case starts without the directory.
        platform::removeTree(installPath());
    }
}

TEST_F(CleanupStepTest, InstallationDirectoryStaysWhenTheLookupFails)
{
    step.setInstallDir(QDir(installPath()));
    // Renaming the packages table makes the installed-package lookup fail. The step then keeps the
    // directory and warns, but still reports success.
    db.exec("alter table packages rename to packages_elsewhere");
    EXPECT_TRUE(run(step));
    EXPECT_TRUE(QDir(installPath()).exists());
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to look up installed packages:"));
}

TEST_F(CleanupStepTest, InstallationDirectoryStaysWithoutARegistry)
{
    // Without a registry nothing can be looked up, so the directory stays and the run still
    // succeeds.
    CleanupStep withoutRegistry(nullptr);
    withoutRegistry.setInstallDir(QDir(installPath()));
    EXPECT_TRUE(run(withoutRegistry));
    EXPECT_TRUE(QDir(installPath()).exists());
}

TEST_F(CleanupStepTest, NothingScheduledOnlyReportsAndAbortChangesNothing)
{
    // Abort is only logged as unsupported; the run that follows still succeeds and removes
    // nothing.
    step.abort();
    EXPECT_FALSE(step.isWorking());
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Abort is not supported."));
    EXPECT_TRUE(run(step));
    EXPECT_TRUE(removals().isEmpty());
    EXPECT_TRUE(QDir(installPath()).exists());
}

TEST(CleanupStepDeathTest, RelativePathsEndTheProcess)
{
    CleanupStep step(nullptr);
    // Scheduling a relative path asserts at once, so the process dies with the given message
    // before any run.
    EXPECT_DEATH(step.scheduleRemoveDir(QDir("relative")), "Directory path is not absolute.");
    EXPECT_DEATH(step.scheduleRemoveFile("relative/file"), "File path is not absolute.");
}

} // namespace
} // namespace zentor::step

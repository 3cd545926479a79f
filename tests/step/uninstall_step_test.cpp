#include "step/uninstall_step.h"

#include "file_modes.h"
#include "other_user.h"
#include "platform/file_identity.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "step/install_step.h"
#include "step_fixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::step {
namespace {

using test::readFile;
using test::TestPackage;
using test::treeOf;
using test::writeFile;

const QByteArray twoActions = R"([
    {"action": "win-driver", "inf": "InstallDirectory/drv/x.inf"},
    {"action": "debug-message", "text": "hello"}
])";

class UninstallStepTest : public test::StepTest {
protected:
    UninstallStepTest()
    {
        connect(step);
        step.setUninstalledDir(tempPath("uninstalled"));
    }

    void connect(UninstallStep& target)
    {
        QObject::connect(&target, &UninstallStep::uninstalled, [this](const PackageName& name) {
            log << "uninstalled " + name;
        });
        QObject::connect(&target, &UninstallStep::error, [this](const PackageName& name, UninstallStep::Error error) {
            log << QString("error %1 %2").arg(name).arg(int(error));
        });
        QObject::connect(&target, &UninstallStep::finished, [this] { log << "finished"; });
        QObject::connect(&target, &UninstallStep::rolledBack, [this] { log << "rolledBack"; });
    }

    // Installs the packages through the install step, as a run before did.
    void installFirst(const QVector<TestPackage>& packages)
    {
        InstallStep installer(installPath(), &registry);
        QVector<InstallStep::InstallRequest> requests;
        for (const TestPackage& package : packages)
            requests << prepare(package);
        bool done = false;
        QObject::connect(&installer, &InstallStep::finished, [&] { done = true; });
        installer.install(requests, {}, {});
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    // Installs nested 2.0.0, with one new file, in place of the version the
    // step removed, as an upgrade's install step does.
    void installNewNested(InstallStep& installer, InstallationJournal& journal)
    {
        installer.setJournal(&journal);
        bool installed = false;
        const QMetaObject::Connection connection =
            QObject::connect(&installer, &InstallStep::finished, [&] { installed = true; });
        installer.install({prepare(TestPackage{.name = "nested", .version = "2.0.0",
                                               .dataFiles = {{"InstallDirectory/new.txt", "new"}}})},
                          {}, {});
        ASSERT_TRUE(test::waitUntil([&] { return installed; }));
        QObject::disconnect(connection);
    }

    // Undoes what the install step installed, as a failed upgrade does.
    static void undoInstall(InstallStep& installer)
    {
        bool undone = false;
        const QMetaObject::Connection connection =
            QObject::connect(&installer, &InstallStep::rolledBack, [&] { undone = true; });
        installer.abort();
        ASSERT_TRUE(test::waitUntil([&] { return undone; }));
        QObject::disconnect(connection);
    }

    QStringList installedEntries() const { return treeOf(installPath()); }

    UninstallStep step{installPath(), &registry};
    QStringList log;
};

TestPackage nestedPackage()
{
    return TestPackage{.name = "nested",
                       .dataFiles = {{"InstallDirectory/a/b/c/f1", "1"}, {"InstallDirectory/a/d/f2", "2"},
                                     {"InstallDirectory/top.txt", "top"}, {"WindowsDevicesMetadata/dev/x.xml", "x"}},
                       .actionsJson = twoActions};
}

TEST_F(UninstallStepTest, MovesFilesIntoTheStagingLayoutAndTidiesEmptyFolders)
{
    installFirst({nestedPackage()});
    writeFile(installPath("keep/other.txt"), "not ours");

    step.uninstall({PackageName("nested")});
    EXPECT_EQ(log, QStringList({"uninstalled nested"}));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_FALSE(step.isWorking());

    EXPECT_EQ(installedEntries(), QStringList({"keep/", "keep/other.txt"}));
    EXPECT_TRUE(QDir(installPath()).exists());
    EXPECT_TRUE(QDir(devicesPath()).exists());
    EXPECT_EQ(treeOf(tempPath("uninstalled")).filter(QRegularExpression("[^/]$")),
              QStringList({"InstallDirectory/a/b/c/f1", "InstallDirectory/a/d/f2", "InstallDirectory/top.txt",
                           "WindowsDevicesMetadata/dev/x.xml"}));
    EXPECT_TRUE(registry.findPackageIds("nested", registry::PackageFilter::Any).empty());
    EXPECT_EQ(db.count("win_driver_actions"), 0);
}

TEST_F(UninstallStepTest, FolderThatStillHoldsSomethingStaysWithItsParents)
{
    installFirst({nestedPackage()});
    writeFile(installPath("a/b/mine.txt"), "mine");
    step.uninstall({PackageName("nested")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_EQ(installedEntries(), QStringList({"a/", "a/b/", "a/b/mine.txt"}));
}

TEST_F(UninstallStepTest, DirectoryLinkIsRemovedAsALinkAndRestoredAsWritten)
{
    writeFile(installPath("external/data.bin"), "shared");
    installFirst({TestPackage{.name = "linker",
                              .dataFiles = {{"InstallDirectory/bin/tool", "tool"}},
                              .symlinks = {{"data/InstallDirectory/links/ext", "../external"},
                                           {"data/InstallDirectory/links/tool", "../bin/tool"}}}});
    step.setUpgrade(true);
    step.uninstall({PackageName("linker")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_EQ(installedEntries(), QStringList({"external/", "external/data.bin"}));
    EXPECT_EQ(readFile(installPath("external/data.bin")), "shared");
    // A link to a file goes into the staging folder like a file, even once
    // the file it points to has gone there before it.
    EXPECT_EQ(treeOf(tempPath("uninstalled/InstallDirectory")),
              QStringList({"bin/", "bin/tool", "links/", "links/tool -> ../bin/tool"}));

    step.abort();
    EXPECT_EQ(log.last(), "rolledBack");
    EXPECT_EQ(installedEntries(),
              QStringList({"bin/", "bin/tool", "external/", "external/data.bin", "links/",
                           "links/ext -> ../external", "links/tool -> ../bin/tool"}));
    EXPECT_EQ(recordedFiles("linker"),
              QStringList({"InstallDirectory/bin/tool", "InstallDirectory/links/ext (link)",
                           "InstallDirectory/links/tool (link)"}));
}

TEST_F(UninstallStepTest, UpgradeRemovalThenAbortBringsBackFilesRecordAndActionRows)
{
    installFirst({nestedPackage(), TestPackage{.name = "second", .dataFiles = {{"InstallDirectory/s.txt", "s"}},
                                               .actionsJson = twoActions}});
    const QStringList before = installedEntries();
    const QStringList devicesBefore = treeOf(devicesPath());
    const QStringList filesBefore = recordedFiles("nested");
    const auto oldRecord =
        registry.loadInstalledPackage(registry.findPackageIds("nested", registry::PackageFilter::Installed).at(0));

    step.setUpgrade(true);
    step.uninstall({PackageName("nested"), PackageName("second")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_EQ(log, QStringList({"uninstalled nested", "uninstalled second", "finished"}));
    EXPECT_EQ(installedEntries(), QStringList());
    EXPECT_EQ(db.count("debug_message_actions"), 0);

    step.abort();
    EXPECT_EQ(log.last(), "rolledBack");
    EXPECT_EQ(installedEntries(), before);
    EXPECT_EQ(treeOf(devicesPath()), devicesBefore);
    EXPECT_EQ(recordedFiles("nested"), filesBefore);
    const auto newRecord =
        registry.loadInstalledPackage(registry.findPackageIds("nested", registry::PackageFilter::Installed).at(0));
    EXPECT_EQ(newRecord, oldRecord);
    EXPECT_EQ(actionRowCount("nested"), 2);
    EXPECT_EQ(actionRowCount("second"), 2);
    EXPECT_EQ(db.scalar("select text from debug_message_actions order by action_id limit 1")->toString(), "hello");
    const QStringList rolling = capture.texts(QtDebugMsg).filter("uninstalled package...");
    ASSERT_EQ(rolling.size(), 2);
    EXPECT_TRUE(rolling[0].contains("\"nested\""));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("rolledBack"), 1);
}

// What goes aside is never easier for another user to reach than in its
// place: every folder that holds it is the run's alone from the start. Put
// back, the folders that the removal left empty and took away are made again
// as they were, owner included.
TEST_F(UninstallStepTest, KeepsWhatGoesAsideOwnerOnlyAndPutsTheFoldersBackAsTheyWere)
{
    installFirst({TestPackage{.name = "secret",
                              .dataFiles = {{"InstallDirectory/conf/secret.txt", "secret"},
                                            {"InstallDirectory/conf/deep/more.txt", "more"},
                                            {"InstallDirectory/top.txt", "top"},
                                            {"WindowsDevicesMetadata/dev/x.xml", "x"}}}});
    support::setMode(installPath("conf"), 0700);
    support::setMode(installPath("conf/deep"), 02750);
    const bool giveAway = ::geteuid() == 0;
    if (giveAway) {
        ASSERT_EQ(::chown(QFile::encodeName(installPath("conf/deep")).constData(), support::otherUser,
                          support::otherUser), 0);
    }
    struct stat deepBefore {};
    ASSERT_EQ(::stat(QFile::encodeName(installPath("conf/deep")).constData(), &deepBefore), 0);

    step.setUpgrade(true);
    step.uninstall({PackageName("secret")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_FALSE(QFileInfo::exists(installPath("conf")));
    QStringList folders{tempPath("uninstalled")};
    for (QDirIterator below(tempPath("uninstalled"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         below.hasNext();)
        folders.append(below.next());
    EXPECT_EQ(folders.size(), 6);
    for (const QString& folder : folders)
        EXPECT_EQ(support::modeOf(folder), 0700u) << folder.toStdString();

    step.abort();
    EXPECT_EQ(log.last(), "rolledBack");
    EXPECT_EQ(readFile(installPath("conf/deep/more.txt")), "more");
    EXPECT_EQ(support::modeOf(installPath("conf")), 0700u);
    EXPECT_EQ(support::modeOf(installPath("conf/deep")), 02750u);
    struct stat deepAfter {};
    ASSERT_EQ(::stat(QFile::encodeName(installPath("conf/deep")).constData(), &deepAfter), 0);
    EXPECT_EQ(deepAfter.st_uid, deepBefore.st_uid);
    EXPECT_EQ(deepAfter.st_gid, deepBefore.st_gid);
}

// A file that cannot come back, because something now stands in its place,
// keeps none of the others from coming back: they would otherwise stay in
// the staging folder, which the clean-up removes.
TEST_F(UninstallStepTest, AFileThatCannotComeBackKeepsNoOtherFromComingBack)
{
    installFirst({nestedPackage()});
    step.setUpgrade(true);
    step.uninstall({PackageName("nested")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    writeFile(installPath("a/b/c/f1"), "in the way");
    writeFile(installPath("a/d/f2"), "in the way too");

    step.abort();
    EXPECT_EQ(log.last(), "rolledBack");
    EXPECT_EQ(readFile(installPath("top.txt")), "top");
    EXPECT_EQ(readFile(devicesPath("dev/x.xml")), "x");
    EXPECT_EQ(readFile(installPath("a/b/c/f1")), "in the way");
    EXPECT_EQ(recordedFiles("nested").size(), 4);
}

// A version that a new one replaces stays registered, with its actions,
// until the new version is: one of them is registered at every moment. When
// the new version is undone, the old one comes back in its place in one step.
TEST_F(UninstallStepTest, AReplacedVersionStaysRegisteredUntilItsReplacementIs)
{
    installFirst({nestedPackage()});
    const QStringList before = installedEntries();
    InstallationJournal journal(registry, installPath());
    step.setJournal(&journal);
    step.setUpgrade(true);
    step.setReplacedPackages({PackageName("nested")});
    step.uninstall({PackageName("nested")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_EQ(installedEntries(), QStringList());
    EXPECT_EQ(recordedFiles("nested").size(), 4);
    EXPECT_EQ(actionRowCount("nested"), 2);
    EXPECT_EQ(db.count("installation_journal"), 1);

    InstallStep installer(installPath(), &registry);
    installNewNested(installer, journal);
    EXPECT_EQ(recordedFiles("nested"), QStringList{"InstallDirectory/new.txt"});
    EXPECT_EQ(actionRowCount("nested"), 0);
    EXPECT_EQ(db.count("installation_journal"), 0);

    undoInstall(installer);
    // Taken out, but registered until the old version is back.
    EXPECT_EQ(recordedFiles("nested"), QStringList{"InstallDirectory/new.txt"});
    step.abort();
    EXPECT_EQ(installedEntries(), before);
    EXPECT_EQ(recordedFiles("nested").size(), 4);
    EXPECT_EQ(actionRowCount("nested"), 2);
    EXPECT_EQ(db.count("installation_journal"), 0);
}

// When one removed package cannot be put back, none is: the run stays as it
// was before its undoing began, the new version whole and registered, since
// a package put back could need the one that is not.
TEST_F(UninstallStepTest, APackageThatCannotBePutBackKeepsTheRunUndoneByNone)
{
    installFirst({nestedPackage(), TestPackage{.name = "second", .dataFiles = {{"InstallDirectory/s.txt", "s"}}}});
    InstallationJournal journal(registry, installPath());
    step.setJournal(&journal);
    step.setUpgrade(true);
    step.setReplacedPackages({PackageName("nested")});
    step.uninstall({PackageName("second"), PackageName("nested")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    InstallStep installer(installPath(), &registry);
    installNewNested(installer, journal);
    const QStringList upgraded = installedEntries();
    // The journal takes no more entries that bring files back from staging.
    db.exec("create trigger refuse before insert on installation_journal when new.content like '%/uninstalled/%' "
            "begin select raise(abort, 'full'); end");

    undoInstall(installer);
    step.abort();
    EXPECT_EQ(log.last(), "rolledBack");
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Not putting \"second\" back"));
    EXPECT_EQ(installedEntries(), upgraded);
    EXPECT_EQ(recordedFiles("nested"), QStringList{"InstallDirectory/new.txt"});
    EXPECT_TRUE(registry.findPackageIds("second", registry::PackageFilter::Installed).empty());
    EXPECT_EQ(db.count("installation_journal"), 0);
}

// A file already waiting in the staging folder is lost only once its
// replacement has arrived, never before: here the move cannot happen.
TEST_F(UninstallStepTest, AStagedFileStaysWhenItsReplacementCannotMove)
{
    installFirst({nestedPackage()});
    ASSERT_TRUE(QFile::remove(installPath("top.txt")));
    writeFile(tempPath("uninstalled/InstallDirectory/top.txt"), "kept before");

    step.uninstall({PackageName("nested")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("finished"); }));
    EXPECT_EQ(readFile(tempPath("uninstalled/InstallDirectory/top.txt")), "kept before");
    EXPECT_EQ(readFile(tempPath("uninstalled/InstallDirectory/a/d/f2")), "2");
}

TEST_F(UninstallStepTest, LookupFailureIsADbErrorFollowedByFinishedOnlyInPlainMode)
{
    registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("twice"));
    registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("twice"));
    const QString missing = "the registry does not hold it as installed";
    const QString twice = "the registry holds it as installed 2 times";
    const struct {
        const char* name;
        bool upgrade;
        QStringList log;
        QString reason;
    } cases[] = {
        {.name = "missing", .upgrade = false, .log = {"error missing 1", "finished"}, .reason = missing},
        {.name = "missing", .upgrade = true, .log = {"error missing 1"}, .reason = missing},
        {.name = "twice", .upgrade = false, .log = {"error twice 1", "finished"}, .reason = twice},
        {.name = "twice", .upgrade = true, .log = {"error twice 1"}, .reason = twice},
    };
    for (const auto& c : cases) {
        log.clear();
        UninstallStep caseStep(installPath(), &registry);
        connect(caseStep);
        caseStep.setUpgrade(c.upgrade);
        caseStep.setUninstalledDir(tempPath("uninstalled"));
        caseStep.uninstall({PackageName(c.name), PackageName("never-reached")});
        QCoreApplication::processEvents();
        EXPECT_EQ(log, c.log) << c.name << " upgrade " << c.upgrade;
        EXPECT_EQ(caseStep.failureReason(), c.reason) << c.name << " upgrade " << c.upgrade;
    }
    EXPECT_EQ(registry.findPackageIds("twice", registry::PackageFilter::Installed).size(), 2u);
}

TEST_F(UninstallStepTest, MissingFileIsSkippedInPlainModeAndPutsTheUpgradeBack)
{
    for (const bool upgrade : {false, true}) {
        log.clear();
        installFirst({nestedPackage()});
        ASSERT_TRUE(QFile::remove(installPath("a/d/f2")));
        UninstallStep caseStep(installPath(), &registry);
        connect(caseStep);
        caseStep.setUpgrade(upgrade);
        caseStep.setUninstalledDir(tempPath(upgrade ? "staged-upgrade" : "staged-plain"));
        caseStep.uninstall({PackageName("nested")});
        QCoreApplication::processEvents();
        EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to move"));
        if (upgrade) {
            EXPECT_EQ(log, QStringList({"error nested 2"}));
            // The system's reason follows.
            EXPECT_EQ(caseStep.failureReason(),
                      "\"" + installPath("a/d/f2") + "\" could not be moved out: No such file or directory");
            EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to move \"nested\" package contents."));
            EXPECT_EQ(recordedFiles("nested").size(), 4);
            EXPECT_EQ(readFile(installPath("a/b/c/f1")), "1");
            EXPECT_EQ(readFile(devicesPath("dev/x.xml")), "x");
            EXPECT_EQ(actionRowCount("nested"), 2);
        } else {
            EXPECT_EQ(log, QStringList({"uninstalled nested", "finished"}));
            EXPECT_TRUE(registry.findPackageIds("nested", registry::PackageFilter::Any).empty());
            EXPECT_EQ(installedEntries(), QStringList());
            // What is gone already stays nowhere.
            EXPECT_TRUE(caseStep.leftFiles().isEmpty());
        }
    }
}

// Removal is final outside an upgrade: what cannot be taken out stays, and
// the package goes from the registry all the same. What stayed is told with
// the system's reason and kept with the unregistration, so that the install
// that meets the file names the package; a file put there later is not taken
// for it, and an install that takes the place forgets it.
TEST_F(UninstallStepTest, AFileThatStaysIsToldAndNamedByTheInstallThatMeetsIt)
{
    installFirst({nestedPackage()});
    // The staging folder of the installation's files is taken by a file.
    writeFile(tempPath("uninstalled/InstallDirectory"), "in the way");

    step.uninstall({PackageName("nested")});
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"uninstalled nested", "finished"}));
    EXPECT_TRUE(registry.findPackageIds("nested", registry::PackageFilter::Any).empty());
    QStringList told;
    for (const UninstallStep::LeftFile& left : step.leftFiles())
        told << left.path + ": " + left.record.cause;
    EXPECT_EQ(told, QStringList({installPath("a/b/c/f1") + ": Not a directory",
                                 installPath("a/d/f2") + ": Not a directory",
                                 installPath("top.txt") + ": Not a directory"}));
    EXPECT_EQ(readFile(devicesPath("dev/x.xml")), QByteArray());
    const auto kept = registry.leftFiles();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 3u);
    EXPECT_EQ(kept->at(2).package_name, "nested");
    EXPECT_EQ(kept->at(2).root_directory_key, "InstallDirectory");
    EXPECT_EQ(kept->at(2).subpath, "top.txt");
    EXPECT_TRUE(kept->at(2).file_identity.has_value());

    const auto installOther = [this] {
        InstallStep installer(installPath(), &registry);
        QString failure = "installed";
        bool done = false;
        QObject::connect(&installer, &InstallStep::error, [&] {
            failure = installer.failureReason();
            done = true;
        });
        QObject::connect(&installer, &InstallStep::finished, [&] { done = true; });
        installer.install({prepare(TestPackage{.name = "other", .dataFiles = {{"InstallDirectory/top.txt", "mine"}}})},
                          {}, {});
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        if (failure != "installed")
            installer.abort();
        return failure;
    };
    const QString top = installPath("top.txt");
    EXPECT_EQ(installOther(), "\"" + top + "\" is already there: the uninstall of nested could not take it out (Not "
                              "a directory), and no package holds it (remove it, then run the command again)");
    // Another file in its place, made before the one that stayed goes.
    writeFile(installPath("replacement"), "someone's");
    ASSERT_EQ(std::rename(QFile::encodeName(installPath("replacement")).constData(), QFile::encodeName(top).constData()),
              0);
    EXPECT_EQ(installOther(), "\"" + top + "\" is already there and belongs to no installed package (move it "
                              "away, then run the command again)");
    ASSERT_TRUE(QFile::remove(top));
    EXPECT_EQ(installOther(), "installed");
    const auto forgotten = registry.leftFiles();
    ASSERT_TRUE(forgotten);
    QStringList places;
    for (const registry::LeftFileEntry& entry : *forgotten)
        places << entry.subpath;
    EXPECT_EQ(places, QStringList({"a/b/c/f1", "a/d/f2"}));
}

// A folder of the package's that someone replaced by a link that no package
// holds leads to what is not the package's: the file beyond it is told as
// not looked for, naming the link, and is not kept as left, so that no
// install names the uninstall for another's file.
TEST_F(UninstallStepTest, AFileBeyondALinkNoPackageHoldsIsToldAsNotLookedFor)
{
    installFirst({nestedPackage()});
    const QString elsewhere = tempPath("elsewhere");
    writeFile(elsewhere + "/c/f1", "someone's");
    ASSERT_TRUE(QDir(installPath("a/b")).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, installPath("a/b")));

    step.uninstall({PackageName("nested")});
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"uninstalled nested", "finished"}));
    QStringList passed;
    for (const UninstallStep::PassedFile& file : step.passedFiles())
        passed << file.path + ": " + file.cause;
    EXPECT_EQ(passed, QStringList(installPath("a/b/c/f1") + ": the way to it leads through the link \"" +
                                  installPath("a/b") + "\", which belongs to no installed package"));
    EXPECT_TRUE(step.leftFiles().isEmpty());
    const auto kept = registry.leftFiles();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->empty());
    EXPECT_EQ(readFile(elsewhere + "/c/f1"), "someone's");
}

// A folder that someone put in the place of the package's link to a folder
// is not that link: the link is gone already, and the folder, with what it
// holds, is neither taken out nor told as left.
TEST_F(UninstallStepTest, AFolderInThePlaceOfItsFolderLinkIsNotToldAsLeft)
{
    writeFile(installPath("external/data.bin"), "shared");
    installFirst({TestPackage{.name = "linker",
                              .dataFiles = {{"InstallDirectory/bin/tool", "tool"}},
                              .symlinks = {{"data/InstallDirectory/links/ext", "../external"}}}});
    ASSERT_TRUE(QFile::remove(installPath("links/ext")));
    writeFile(installPath("links/ext/mine.txt"), "mine");

    step.uninstall({PackageName("linker")});
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"uninstalled linker", "finished"}));
    EXPECT_TRUE(step.leftFiles().isEmpty());
    EXPECT_EQ(readFile(installPath("links/ext/mine.txt")), "mine");
    const auto kept = registry.leftFiles();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->empty());
}

// A folder that someone made where the package had a file, with files of
// their own in it, is not the package's: it is never taken aside, where it
// would go with the run's undo data. An uninstall leaves it as it is and
// tells it as left, kept for the install that meets it; an upgrade puts the
// package back whole, as for any file that cannot be moved out.
TEST_F(UninstallStepTest, AFolderInThePlaceOfAFileStaysWithWhatItHolds)
{
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "upgrade" : "uninstall");
        log.clear();
        installFirst({nestedPackage()});
        const QString folder = installPath("a/d/f2");
        ASSERT_TRUE(QFile::remove(folder));
        writeFile(folder + "/mine.txt", "mine");
        writeFile(folder + "/sub/deep.txt", "deep");
        support::setMode(folder, 0700);
        const QString staged = tempPath(upgrade ? "staged-upgrade" : "staged-plain");
        UninstallStep caseStep(installPath(), &registry);
        connect(caseStep);
        caseStep.setUpgrade(upgrade);
        caseStep.setUninstalledDir(staged);

        caseStep.uninstall({PackageName("nested")});
        QCoreApplication::processEvents();

        EXPECT_EQ(readFile(folder + "/mine.txt"), "mine");
        EXPECT_EQ(readFile(folder + "/sub/deep.txt"), "deep");
        EXPECT_EQ(support::modeOf(folder), 0700u);
        EXPECT_TRUE(treeOf(staged).filter("f2").isEmpty()) << treeOf(staged).join(' ').toStdString();
        const QString cause = "a folder stands there in place of the package's file, and is not the package's";
        if (upgrade) {
            EXPECT_EQ(log, QStringList({"error nested 2"}));
            EXPECT_EQ(caseStep.failureReason(), "\"" + folder + "\" could not be moved out: " + cause);
            EXPECT_EQ(readFile(installPath("a/b/c/f1")), "1");
            EXPECT_EQ(readFile(installPath("top.txt")), "top");
            EXPECT_EQ(recordedFiles("nested").size(), 4);
            continue;
        }
        EXPECT_EQ(log, QStringList({"uninstalled nested", "finished"}));
        QStringList told;
        for (const UninstallStep::LeftFile& left : caseStep.leftFiles())
            told << left.path + ": " + left.record.cause;
        EXPECT_EQ(told, QStringList(folder + ": " + cause));
        EXPECT_EQ(installedEntries(),
                  QStringList({"a/", "a/d/", "a/d/f2/", "a/d/f2/mine.txt", "a/d/f2/sub/", "a/d/f2/sub/deep.txt"}));
        const auto kept = registry.leftFiles();
        ASSERT_TRUE(kept);
        ASSERT_EQ(kept->size(), 1u);
        EXPECT_EQ(kept->front().subpath, "a/d/f2");
        EXPECT_EQ(kept->front().file_identity, platform::toText(*platform::fileIdentity(folder)));
        ASSERT_TRUE(QDir(installPath("a")).removeRecursively());
    }
}

// A package the registry keeps must keep its files: they would otherwise go
// with the staging folder, and an upgrade's undo would register it twice.
TEST_F(UninstallStepTest, RegistryRefusingTheRemovalPutsTheFilesBackAndFails)
{
    installFirst({nestedPackage()});
    const QStringList before = installedEntries();
    db.exec("create trigger refuse before delete on packages begin select raise(abort, 'refused'); end");
    for (const bool upgrade : {false, true}) {
        log.clear();
        UninstallStep caseStep(installPath(), &registry);
        connect(caseStep);
        caseStep.setUpgrade(upgrade);
        caseStep.setUninstalledDir(tempPath(upgrade ? "staged-upgrade" : "staged-plain"));
        caseStep.uninstall({PackageName("nested"), PackageName("never-reached")});
        QCoreApplication::processEvents();
        EXPECT_EQ(log, upgrade ? QStringList({"error nested 1"}) : QStringList({"error nested 1", "finished"}))
            << "upgrade " << upgrade;
        EXPECT_TRUE(caseStep.failureReason().startsWith("the registry could not unregister it (Failed to delete"))
            << caseStep.failureReason().toStdString();
        EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to unregister"));
        if (upgrade) {
            caseStep.abort();
            QCoreApplication::processEvents();
            EXPECT_EQ(log.last(), "rolledBack");
        }
        EXPECT_EQ(installedEntries(), before) << "upgrade " << upgrade;
        EXPECT_EQ(readFile(devicesPath("dev/x.xml")), "x");
        EXPECT_EQ(recordedFiles("nested").size(), 4) << "upgrade " << upgrade;
        EXPECT_EQ(actionRowCount("nested"), 2);
    }
}

TEST_F(UninstallStepTest, UnresolvableRootCountsAsAFileThatCannotBeMoved)
{
    installFirst({nestedPackage()});
    // The store's place is taken by a file: its folder cannot be found.
    ASSERT_TRUE(QDir(devicesPath()).removeRecursively());
    writeFile(devicesPath(), "in the way");

    step.setUpgrade(true);
    step.uninstall({PackageName("nested")});
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"error nested 2"}));
    EXPECT_EQ(readFile(installPath("a/b/c/f1")), "1");
    EXPECT_EQ(recordedFiles("nested").size(), 4);
}

TEST_F(UninstallStepTest, WorkingFromConstructionUntilTheQueueRunsEmpty)
{
    EXPECT_TRUE(step.isWorking());
    step.uninstall({});
    EXPECT_EQ(log, QStringList({"finished"}));
    EXPECT_FALSE(step.isWorking());
}

TEST_F(UninstallStepTest, AbortBetweenPackagesDropsTheRest)
{
    const struct {
        bool upgrade;
        QStringList log;
    } cases[] = {
        // Plain mode: the queued continuation finds nothing left.
        {.upgrade = false, .log = {"uninstalled a", "finished"}},
        // Upgrade mode: the rollback's signal ends the step.
        {.upgrade = true, .log = {"uninstalled a", "rolledBack"}},
    };
    for (const auto& c : cases) {
        log.clear();
        installFirst({TestPackage{.name = "a", .dataFiles = {{"InstallDirectory/a.txt", "a"}}},
                      TestPackage{.name = "b", .dataFiles = {{"InstallDirectory/b.txt", "b"}}}});
        UninstallStep caseStep(installPath(), &registry);
        connect(caseStep);
        caseStep.setUpgrade(c.upgrade);
        caseStep.setUninstalledDir(tempPath(c.upgrade ? "staged-upgrade" : "staged-plain"));
        caseStep.uninstall({PackageName("a"), PackageName("b")});
        caseStep.abort();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(log, c.log) << "upgrade " << c.upgrade;
        EXPECT_EQ(recordedFiles("b").size(), 1);
        EXPECT_EQ(recordedFiles("a").size(), c.upgrade ? 1 : 0);
        // Leave the registry as the next case expects it.
        for (const char* name : {"a", "b"})
            for (const int id : registry.findPackageIds(name, registry::PackageFilter::Any))
                registry.deletePackage(id);
        QDir(installPath()).removeRecursively();
    }
}

TEST_F(UninstallStepTest, AbortTwiceWarnsAndChangesNothing)
{
    step.abort();
    step.abort();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Already aborted."));
    EXPECT_FALSE(step.isWorking());
}

} // namespace
} // namespace zentor::step

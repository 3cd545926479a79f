#include "package_commands.h"

#include "case_name.h"
#include "qt_printers.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace zentor::support {
namespace {

// Each path of a package is placed by walking the installation from its root
// down, one folder at a time, without following a link: a file or link whose
// way passes through a link, of another package or one that stands there for
// any other reason, would land where its path does not say. Such a package
// is refused before anything changes, naming the link and its owner.
struct ThroughALinkCase {
    const char* name;
    // Installed first, in order.
    std::vector<PublishedPackage> installed{};
    // A link the user makes below the installation, and its target.
    std::optional<std::pair<QString, QString>> usersLink{};
    PublishedPackage refused;
    // The link named, below the installation, and what is said of its owner.
    QString link;
    QString owner;
};

void PrintTo(const ThroughALinkCase& test, std::ostream* out)
{
    *out << test.name;
}

class PlacedThroughALink : public LibInstalled, public ::testing::WithParamInterface<ThroughALinkCase> {};

TEST_P(PlacedThroughALink, IsRefusedNamingTheLink)
{
    const ThroughALinkCase& test = GetParam();
    for (const PublishedPackage& package : test.installed) {
        publish(package);
        ASSERT_EQ(zentor({"install", package.name}).exitCode, 0) << package.name.toStdString();
    }
    if (test.usersLink) {
        ASSERT_TRUE(QFile::link(test.usersLink->second, installPath(test.usersLink->first)));
    }
    publish(test.refused);
    const QStringList before = everything();
    const QStringList installedBefore = installed();

    const RunResult result = zentor({"install", test.refused.name});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    const QStringList failures = jsonInstallFailures(result);
    ASSERT_EQ(failures.size(), 1) << result.standardOutput.toStdString();
    EXPECT_TRUE(failures.first().endsWith("would be placed through the link \"" + installPath(test.link) + "\", "
                                          + test.owner + "; a package puts its files and links only into folders, "
                                                         "never through a link."))
        << failures.first().toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(installed(), installedBefore);
}

const PublishedPackage upToTheInstallation{.name = "pa", .symlinks = {{"InstallDirectory/sub/up", ".."}}};

INSTANTIATE_TEST_SUITE_P(
    Packages, PlacedThroughALink,
    ::testing::Values(
        // Its file would land at "<installation>/zz.txt" while the registry
        // recorded "sub/up/sub/up/zz.txt".
        ThroughALinkCase{.name = "FileThroughALinkUpToTheInstallation",
                         .installed = {upToTheInstallation},
                         .refused = {.name = "pb", .files = {{"InstallDirectory/sub/up/sub/up/zz.txt", "pb"}}},
                         .link = "sub/up",
                         .owner = "installed with pa"},
        ThroughALinkCase{.name = "LinkThroughALinkUpToTheInstallation",
                         .installed = {upToTheInstallation},
                         .refused = {.name = "pb", .symlinks = {{"InstallDirectory/sub/up/lib2", "lib"}}},
                         .link = "sub/up",
                         .owner = "installed with pa"},
        ThroughALinkCase{.name = "FileThroughALinkToAFolderBeside",
                         .installed = {{.name = "pa",
                                        .files = {{"InstallDirectory/pa/real/a.txt", "pa"}},
                                        .symlinks = {{"InstallDirectory/pa/alias", "real"}}}},
                         .refused = {.name = "pb", .files = {{"InstallDirectory/pa/alias/b.txt", "pb"}}},
                         .link = "pa/alias",
                         .owner = "installed with pa"},
        // pa: "a -> b", pb: "b -> ..": the first link on the way is named.
        ThroughALinkCase{.name = "FileThroughAChainOfLinks",
                         .installed = {{.name = "pa", .symlinks = {{"InstallDirectory/sub/a", "b"}}},
                                       {.name = "pb", .symlinks = {{"InstallDirectory/sub/b", ".."}}}},
                         .refused = {.name = "pc", .files = {{"InstallDirectory/sub/a/x.txt", "pc"}}},
                         .link = "sub/a",
                         .owner = "installed with pa"},
        ThroughALinkCase{.name = "FileThroughTheChainsSecondLink",
                         .installed = {{.name = "pa", .symlinks = {{"InstallDirectory/sub/a", "b"}}},
                                       {.name = "pb", .symlinks = {{"InstallDirectory/sub/b", ".."}}}},
                         .refused = {.name = "pc", .files = {{"InstallDirectory/sub/b/x.txt", "pc"}}},
                         .link = "sub/b",
                         .owner = "installed with pb"},
        ThroughALinkCase{.name = "FileThroughAUsersLink",
                         .usersLink = std::pair<QString, QString>{"mine", "lib"},
                         .refused = {.name = "pb", .files = {{"InstallDirectory/mine/x.txt", "pb"}}},
                         .link = "mine",
                         .owner = "which belongs to no installed package"}),
    test::caseName);

// The registry records each file where it is: a package's own file of the
// name that another's would have reached through a link installs, and once
// the link is gone the refused package installs into folders of its own,
// which check finds and uninstall takes away.
TEST_F(LibInstalled, AFileRefusedThroughALinkInstallsOnceTheLinkIsGone)
{
    publish(upToTheInstallation);
    ASSERT_EQ(zentor({"install", "pa"}).exitCode, 0);
    publish({.name = "pb", .files = {{"InstallDirectory/sub/up/sub/up/zz.txt", "pb"}}});
    publish({.name = "pc", .files = {{"InstallDirectory/zz.txt", "pc"}}});

    ASSERT_EQ(zentor({"install", "pb"}).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(installPath("zz.txt")));
    ASSERT_EQ(zentor({"install", "pc"}).exitCode, 0);
    ASSERT_EQ(zentor({"uninstall", "pa"}).exitCode, 0);
    ASSERT_EQ(zentor({"install", "pb"}).exitCode, 0);
    EXPECT_FALSE(QFileInfo(installPath("sub/up")).isSymLink());
    {
        QFile placed(installPath("sub/up/sub/up/zz.txt"));
        ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
        EXPECT_EQ(placed.readAll(), "pb");
    }
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");

    const RunResult pb = zentor({"uninstall", "pb"});
    ASSERT_EQ(pb.exitCode, 0) << pb.standardOutput.toStdString() << pb.standardError.toStdString();
    ASSERT_EQ(zentor({"uninstall", "pc"}).exitCode, 0);
    EXPECT_EQ(QDir(installation.installDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"lib", "tmp", "zentor.lock", "zentor.registry", "zentor.registry.readable"}));
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
}

// An upgrade takes the replaced version's link to a folder away before the
// new version's files come: a new file where the link stood goes into a
// folder of its own.
TEST_F(LibInstalled, AnUpgradePutsAFolderWhereTheOldVersionHadALink)
{
    publish({.name = "p",
             .files = {{"InstallDirectory/p/real/a.txt", "p 1"}},
             .symlinks = {{"InstallDirectory/p/d", "real"}}});
    ASSERT_EQ(zentor({"install", "p"}).exitCode, 0);
    publish({.name = "p", .version = "2.0.0", .files = {{"InstallDirectory/p/d/b.txt", "p 2"}}});

    const RunResult upgrade = zentor({"upgrade"});

    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList({"lib 1.0.0 ManualInstallation", "p 2.0.0 ManualInstallation"}));
    EXPECT_FALSE(QFileInfo(installPath("p/d")).isSymLink());
    EXPECT_TRUE(QFileInfo(installPath("p/d/b.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(installPath("p/real")));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
}

// A registry that an earlier version filled may record a file that it put
// through another package's link: pb's "sub/up/sub/up/zz.txt" that lies at
// "<installation>/zz.txt" through pa's "sub/up -> ..". The path does not name
// the file, and check says that pb needs repair; uninstall still takes away
// the file the install put there.
TEST_F(LibInstalled, CheckTellsAFileRecordedBeyondALink)
{
    publish({.name = "pb", .files = {{"InstallDirectory/sub/up/sub/up/zz.txt", "pb"}}});
    ASSERT_EQ(zentor({"install", "pb"}).exitCode, 0);
    // As the earlier version's install through pa's link left it.
    ASSERT_TRUE(QFile::rename(installPath("sub/up/sub/up/zz.txt"), installPath("zz.txt")));
    ASSERT_TRUE(QDir(installPath("sub/up")).removeRecursively());
    publish(upToTheInstallation);
    ASSERT_EQ(zentor({"install", "pa"}).exitCode, 0);

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "RepairMode: Regular\nThere are 1 value(s) for Packages:\n- pb\n");

    ASSERT_EQ(zentor({"uninstall", "pb"}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(installPath("zz.txt")));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
}

// The installation around a folder that its administrator lets every local
// user add to ("shared", 0777), beside a folder of the other user's own
// ("outside") that holds a file of root's there. The other user may put a
// link into "shared" at any moment, after every check a run makes.
class SharedFolderInInstallation : public LibInstalled {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's link needs root to run as them";
        LibInstalled::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "pa", .files = {{"InstallDirectory/shared/keep.txt", "pa"}}});
        ASSERT_EQ(zentor({"install", "pa"}).exitCode, 0);
        ASSERT_EQ(::chmod(QFile::encodeName(installPath("shared")).constData(), 0777), 0);
        // Every folder above, up to the machine's own ("/tmp"), may be passed.
        for (QString folder = installation.installDir(); folder.count('/') > 1; folder = QFileInfo(folder).path()) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), (status.st_mode & 07777) | 0111), 0);
        }
        ASSERT_TRUE(outside.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0777), 0);
        writeFile(outside.filePath("x.txt"), "root's own");
    }

    // Runs the command until the installation journal holds its change, the
    // last step before files move (or until the stop point named), lets the
    // other user run theirs; lets the command go on to its end.
    RunResult withTheOtherUserMeanwhile(const QStringList& command, const QVector<QStringList>& theirs,
                                        const QString& pauseAt = "journal-written") const
    {
        auto run = runner.start(installation.at(QStringList{"--format", "json"} + command),
                                {.environment = {{"ZENTOR_TEST_PAUSE_AT", pauseAt}}});
        EXPECT_TRUE(QTest::qWaitFor([&] { return isStopped(run->processId()); }, 60'000));
        for (const QStringList& their : theirs) {
            const OtherUserRun done = runAsOtherUser(their);
            EXPECT_EQ(done.exitCode, 0) << their.join(' ').toStdString() << ": " << done.errors.toStdString();
        }
        EXPECT_EQ(::kill(pid_t(run->processId()), SIGCONT), 0);
        return run->finish();
    }

    QTemporaryDir outside;
};

// A link put on the way after the check stops the move: the file goes
// nowhere else, the package fails naming the link, and nothing of it stays.
TEST_F(SharedFolderInInstallation, ALinkPutOnTheWayAfterTheCheckStopsTheInstall)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    publish({.name = "pb",
             .files = {{"InstallDirectory/shared/sub/y.txt", "pb"}, {"InstallDirectory/pb/own.txt", "pb"}}});

    const RunResult result =
        withTheOtherUserMeanwhile({"install", "pb"}, {{"ln", "-s", outside.path(), installPath("shared/sub")}});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    const QStringList failures = jsonInstallFailures(result);
    ASSERT_EQ(failures.size(), 1) << result.standardOutput.toStdString();
    EXPECT_TRUE(failures.first().endsWith("would be placed through the link \"" + installPath("shared/sub") +
                                          "\", which belongs to no installed package; a package puts its files and "
                                          "links only into folders, never through a link."))
        << failures.first().toStdString();
    EXPECT_EQ(contentOf(outside.filePath("x.txt")), "root's own");
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"x.txt"});
    EXPECT_FALSE(QFileInfo::exists(installPath("pb")));
    EXPECT_EQ(installed(), QStringList({"lib 1.0.0 ManualInstallation", "pa 1.0.0 ManualInstallation"}));
}

// The same for a package's link: it is made in its folder or not at all.
TEST_F(SharedFolderInInstallation, ALinkPutOnTheWayAfterTheCheckStopsAPackagesLink)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    publish({.name = "pb", .symlinks = {{"InstallDirectory/shared/sub/y.txt", "../keep.txt"}}});

    const RunResult result =
        withTheOtherUserMeanwhile({"install", "pb"}, {{"ln", "-s", outside.path(), installPath("shared/sub")}});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    EXPECT_EQ(contentOf(outside.filePath("x.txt")), "root's own");
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"x.txt"});
    EXPECT_EQ(installed(), QStringList({"lib 1.0.0 ManualInstallation", "pa 1.0.0 ManualInstallation"}));
}

// An installed file's folder swapped for a link after the uninstall's check
// leaves the file that the link leads to where it is: uninstall takes a
// package's files out only from where their paths say.
TEST_F(SharedFolderInInstallation, ALinkPutInAFoldersPlaceAfterTheCheckKeepsUninstallInside)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    publish({.name = "pb", .files = {{"InstallDirectory/shared/sub/x.txt", "pb"}}});
    ASSERT_EQ(zentor({"install", "pb"}).exitCode, 0);

    const RunResult result = withTheOtherUserMeanwhile(
        {"uninstall", "pb"},
        {{"mv", installPath("shared/sub"), installPath("shared/gone")},
         {"ln", "-s", outside.path(), installPath("shared/sub")}});

    EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
    EXPECT_EQ(contentOf(outside.filePath("x.txt")), "root's own");
    EXPECT_EQ(contentOf(installPath("shared/gone/x.txt")), "pb");
}

// Across volumes a file is first brought over to the installation's own
// folder on the file system of its place, and then takes the name only while
// it is free: a file that the other user puts at that name meanwhile stays
// theirs, and the install fails naming it, as it does on one volume.
TEST_F(SharedFolderInInstallation, AFilePutAtItsNameWhileTheCopyIsMadeStays)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const SmallDisk temporary(0);
    if (!temporary.failure().isEmpty())
        GTEST_SKIP() << temporary.failure().toStdString();
    publish({.name = "pb", .files = {{"InstallDirectory/shared/big", "pb"}}});

    const RunResult result =
        withTheOtherUserMeanwhile({"--tempdir", temporary.path("tmp"), "install", "pb"},
                                  {{"sh", "-c", "echo theirs > \"$1\"", "theirs", installPath("shared/big")}},
                                  "file-brought-over");

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    EXPECT_EQ(jsonInstallFailures(result),
              QStringList("Failed to install: \"" + installPath("shared/big") +
                          "\" is already there and belongs to no installed package (move it away, then run the "
                          "command again)."));
    EXPECT_EQ(contentOf(installPath("shared/big")), "theirs\n");
    EXPECT_EQ(QDir(installPath("shared")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"big", "keep.txt"}));
    EXPECT_EQ(installed(), QStringList({"lib 1.0.0 ManualInstallation", "pa 1.0.0 ManualInstallation"}));
}

// A link that the other user puts in the place of a package's folder is no
// way that an earlier version could have placed a file through: uninstall
// never follows it to another package's file of the same name, nor tells
// that file as one it left, which no package holds and the user may remove:
// it names the link, and what lies beyond it stays as it is.
TEST_F(SharedFolderInInstallation, AUsersLinkNeverLeadsUninstallToAnotherPackagesFile)
{
    publish({.name = "pc", .files = {{"InstallDirectory/pc/x.txt", "pc"}}});
    ASSERT_EQ(zentor({"install", "pc"}).exitCode, 0);
    publish({.name = "pb", .files = {{"InstallDirectory/shared/sub/x.txt", "pb"}}});
    ASSERT_EQ(zentor({"install", "pb"}).exitCode, 0);
    const OtherUserRun swap = runAsOtherUser(
        {"sh", "-c", "mv \"$1/sub\" \"$1/gone\" && ln -s ../pc \"$1/sub\"", "swap", installPath("shared")});
    ASSERT_EQ(swap.exitCode, 0) << swap.errors.toStdString();

    const RunResult uninstall = zentor({"uninstall", "pb"});

    EXPECT_EQ(uninstall.exitCode, 0);
    EXPECT_EQ(jsonWarnings(uninstall),
              QStringList("Uninstalling pb did not look for \"" + installPath("shared/sub/x.txt") +
                          "\": the way to it leads through the link \"" + installPath("shared/sub") +
                          "\", which belongs to no installed package. What lies there may be another's, and stays "
                          "as it is."))
        << uninstall.standardOutput.toStdString();
    EXPECT_EQ(contentOf(installPath("pc/x.txt")), "pc");
    EXPECT_EQ(contentOf(installPath("shared/gone/x.txt")), "pb");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
}

// The other user's swap of a folder that a package's paths pass through:
// its folder moved aside ("shared/sub.gone"), if there, and a link to "outside" put in its
// place, where root keeps a file, a link and an empty folder of the same
// names. What a run takes away, makes or puts back there stays below the
// installation: nothing in "outside" changes.
QStringList swapSharedSubForALink(const QString& sub, const QString& outside)
{
    return {"sh", "-c", "mv \"$1\" \"$1.gone\" 2>/dev/null; ln -s \"$2\" \"$1\"", "swap", sub, outside};
}

class SwappedSharedSub : public SharedFolderInInstallation {
protected:
    void SetUp() override
    {
        SharedFolderInInstallation::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(QFile::link("x.txt", outside.filePath("lnk")));
        ASSERT_TRUE(QDir().mkpath(outside.filePath("deep")));
    }

    void installFirst(const std::optional<PublishedPackage>& package)
    {
        if (!package)
            return;
        publish(*package);
        ASSERT_EQ(zentor({"install", package->name}).exitCode, 0);
    }

    void expectNothingOutsideChanged() const
    {
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"deep", "lnk", "x.txt"}));
        EXPECT_EQ(QFile::symLinkTarget(outside.filePath("lnk")), outside.filePath("x.txt"));
        EXPECT_EQ(contentOf(outside.filePath("x.txt")), "root's own");
    }
};

struct SwappedFolderCase {
    const char* name;
    // Installed before the run, if any.
    std::optional<PublishedPackage> installed{};
    // Published after that: a package to install or a version to upgrade to.
    std::optional<PublishedPackage> offered{};
    QStringList command;
    // A file of the user's below the installation.
    std::optional<QString> usersFile{};
    QString pauseAt = "journal-written";
};

void PrintTo(const SwappedFolderCase& test, std::ostream* out)
{
    *out << test.name;
}

class SwappedFolder : public SwappedSharedSub, public ::testing::WithParamInterface<SwappedFolderCase> {};

TEST_P(SwappedFolder, NothingOutsideTheInstallationChanges)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const SwappedFolderCase& test = GetParam();
    ASSERT_NO_FATAL_FAILURE(installFirst(test.installed));
    if (test.offered)
        publish(*test.offered);
    if (test.usersFile)
        writeFile(installPath(*test.usersFile), "the user's own");

    const RunResult result = withTheOtherUserMeanwhile(
        test.command, {swapSharedSubForALink(installPath("shared/sub"), outside.path())}, test.pauseAt);

    EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
    expectNothingOutsideChanged();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SwappedFolder,
    ::testing::Values(
        // The package's link to a folder is taken away as a link, by its name.
        SwappedFolderCase{.name = "UninstallOfALinkToAFolder",
                          .installed = PublishedPackage{.name = "pb",
                                        .files = {{"InstallDirectory/pb/real/f.txt", "pb"}},
                                        .symlinks = {{"InstallDirectory/shared/sub/lnk", "../../pb/real"}}},
                          .command = {"uninstall", "pb"}},
        // The folders that uninstall leaves empty are taken away.
        SwappedFolderCase{.name = "UninstallEmptyingAFolder",
                          .installed = PublishedPackage{.name = "pb",
                                                        .files = {{"InstallDirectory/shared/sub/deep/x.txt", "pb"}}},
                          .command = {"uninstall", "pb"}},
        // The install fails on the link and takes the folders it made away.
        SwappedFolderCase{.name = "InstallTakingItsFoldersAway",
                          .offered = PublishedPackage{.name = "pb",
                                                      .files = {{"InstallDirectory/shared/sub/deep/x.txt", "pb"}}},
                          .command = {"install", "pb"}},
        // The upgrade fails on the user's file and puts the old version's
        // link to a folder back.
        SwappedFolderCase{.name = "UpgradeUndoneRemakingALinkToAFolder",
                          .installed = PublishedPackage{.name = "pb",
                                        .files = {{"InstallDirectory/pb/real/f.txt", "pb 1"}},
                                        .symlinks = {{"InstallDirectory/shared/sub/dir", "../../pb/real"}}},
                          .offered = PublishedPackage{.name = "pb",
                                                      .version = "2.0.0",
                                                      .files = {{"InstallDirectory/pb/real/f.txt", "pb 2"},
                                                                {"InstallDirectory/mine.txt", "pb 2"}}},
                          .command = {"upgrade"},
                          .usersFile = "mine.txt",
                          .pauseAt = "journal-written:2"}),
    test::caseName);


// A change killed part way, then the other user's swap of a folder it passed
// through, before the next run undoes it: undoing reaches the change's files,
// links and folders from the installation's roots without following a link,
// as the change itself did. What lies beyond the link is never touched, and
// the change is not forgotten for it: it stays in the journal, told as what
// stops the undoing, and is undone whole once the folder is back.
struct KilledThenSwappedCase {
    const char* name;
    std::optional<PublishedPackage> installed{};
    PublishedPackage offered;
    QStringList command;
    QString stopAt;
    // Once the change is undone.
    QStringList installedAfter;
    // Below the installation, with their contents; a link's as "-> target".
    QMap<QString, QByteArray> filesAfter = {};
    // Below the installation, gone once the change is undone.
    QStringList goneAfter = {};
};

void PrintTo(const KilledThenSwappedCase& test, std::ostream* out)
{
    *out << test.name;
}

class KilledThenSwapped : public SwappedSharedSub, public ::testing::WithParamInterface<KilledThenSwappedCase> {};

TEST_P(KilledThenSwapped, UndoingStaysInsideAndForgetsNothing)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const KilledThenSwappedCase& test = GetParam();
    ASSERT_NO_FATAL_FAILURE(installFirst(test.installed));
    publish(test.offered);
    ASSERT_TRUE(zentor(test.command, "json", stoppingAt(test.stopAt)).crashed);
    const QString sub = installPath("shared/sub");
    const OtherUserRun swap = runAsOtherUser(swapSharedSubForALink(sub, outside.path()));
    ASSERT_EQ(swap.exitCode, 0) << swap.errors.toStdString();

    const RunResult blocked = zentor({"check"}, "plain");

    EXPECT_TRUE(blocked.standardOutput.contains("the way stops at \"" + sub + "\""))
        << blocked.standardOutput.toStdString();
    expectNothingOutsideChanged();

    const OtherUserRun back = runAsOtherUser(
        {"sh", "-c", "rm \"$1\" && if [ -e \"$1.gone\" ]; then mv \"$1.gone\" \"$1\"; fi", "back", sub});
    ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();
    const RunResult undone = zentor({"check"}, "plain");
    EXPECT_TRUE(undone.standardOutput.startsWith("Warning: Interrupted run undone: pb."))
        << undone.standardOutput.toStdString();
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    EXPECT_EQ(installed(), test.installedAfter);
    for (auto file = test.filesAfter.cbegin(); file != test.filesAfter.cend(); ++file) {
        const QString path = installPath(file.key());
        const QByteArray found = QFileInfo(path).isSymLink() ? "-> " + QFile::encodeName(QFile::symLinkTarget(path))
                                                             : contentOf(path);
        EXPECT_EQ(found, file->startsWith("-> ") ? "-> " + QFile::encodeName(installPath(file->mid(3))) : *file)
            << file.key().toStdString();
    }
    for (const QString& gone : test.goneAfter)
        EXPECT_FALSE(QFileInfo::exists(installPath(gone))) << gone.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KilledThenSwapped,
    ::testing::Values(
        // The files that moved in go back to the package's unpacked copy.
        KilledThenSwappedCase{.name = "InstallKilledAfterItsMoves",
                              .offered = PublishedPackage{.name = "pb",
                                                          .files = {{"InstallDirectory/shared/sub/deep/x.txt", "pb"},
                                                                    {"InstallDirectory/pb/y.txt", "pb"}}},
                              .command = {"install", "pb"},
                              .stopAt = "before-commit",
                              .installedAfter = {"lib 1.0.0 ManualInstallation", "pa 1.0.0 ManualInstallation"},
                              .goneAfter = {"pb", "shared/sub"}},
        // The old version's files, moved aside, come back in place of the new.
        KilledThenSwappedCase{
            .name = "UpgradeKilledBeforeItsCommit",
            .installed = PublishedPackage{.name = "pb",
                                          .files = {{"InstallDirectory/shared/sub/x.txt", "pb 1"},
                                                    {"InstallDirectory/pb/y.txt", "pb 1"}}},
            .offered = PublishedPackage{.name = "pb",
                                        .version = "2.0.0",
                                        .files = {{"InstallDirectory/shared/sub/x.txt", "pb 2"},
                                                  {"InstallDirectory/pb/y.txt", "pb 2"}}},
            .command = {"upgrade"},
            .stopAt = "before-commit:2",
            .installedAfter = {"lib 1.0.0 ManualInstallation", "pa 1.0.0 ManualInstallation",
                               "pb 1.0.0 ManualInstallation"},
            .filesAfter = {{"shared/sub/x.txt", "pb 1"}, {"pb/y.txt", "pb 1"}}},
        // The old version's link to a folder is made again where it stood.
        KilledThenSwappedCase{
            .name = "UpgradeKilledBeforeItsCommitWithALinkToAFolder",
            .installed = PublishedPackage{.name = "pb",
                                          .files = {{"InstallDirectory/pb/real/f.txt", "pb 1"}},
                                          .symlinks = {{"InstallDirectory/shared/sub/dir", "../../pb/real"}}},
            .offered = PublishedPackage{.name = "pb",
                                        .version = "2.0.0",
                                        .files = {{"InstallDirectory/pb/real/f.txt", "pb 2"}}},
            .command = {"upgrade"},
            .stopAt = "before-commit:2",
            .installedAfter = {"lib 1.0.0 ManualInstallation", "pa 1.0.0 ManualInstallation",
                               "pb 1.0.0 ManualInstallation"},
            .filesAfter = {{"shared/sub/dir", "-> pb/real"}, {"pb/real/f.txt", "pb 1"}}}),
    test::caseName);

} // namespace
} // namespace zentor::support

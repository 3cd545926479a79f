// Runs stopped as a power cut or "kill -9" stops them, at named places of
// the program (builds for testing only), and the run that comes next.
#include "case_name.h"
#include "qt_printers.h"
#include "installation_agreement.h"
#include "package_postponement.h"
#include "registry/package_registry.h"
#include "self_installation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QByteArray debugAction = R"([{"action": "debug-message", "text": "here"}])";
const QString noRepair = "RepairMode: None\n";

// Each file holds its package's name and version, so that a file of another
// version tells.
PublishedPackage package(const QString& name, const QString& version, const QStringList& files,
                         const QStringList& dependencies = {})
{
    PublishedPackage published{.name = name, .version = version, .dependencies = dependencies,
                               .symlinks = {{"InstallDirectory/" + name + "/current", "sub"}},
                               .actionsJson = debugAction};
    for (const QString& file : files)
        published.files.insert("InstallDirectory/" + name + "/" + file, (name + " " + version + " " + file).toUtf8());
    return published;
}

const PublishedPackage lib = package("lib", "1.0.0", {"lib.txt", "sub/x.txt"});
const PublishedPackage app1 = package("app", "1.0.0", {"a.txt", "sub/b.txt", "c.txt"}, {"lib"});
const PublishedPackage app2 = package("app", "2.0.0", {"a.txt", "sub/b.txt", "d.txt"}, {"lib"});
const PublishedPackage solo = package("solo", "1.0.0", {"sub/x.txt", "y.txt", "z.txt"});

class PackageKill : public StoppablePackageCommands {
protected:
    void SetUp() override
    {
        StoppablePackageCommands::SetUp();
        if (IsSkipped())
            return;
        QDir().mkpath(installPath("notes"));
        QFile mine(installPath("notes/mine.txt"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own");
        agreement.usersOwn("notes/mine.txt", "the user's own");
    }

    void offer(const PublishedPackage& published)
    {
        publish(published);
        agreement.published(published);
    }

    // lib and app 1.0.0 installed, app 2.0.0 offered.
    void appInstalledAndOfferedAnew()
    {
        offer(lib);
        offer(app1);
        ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
        offer(app2);
    }

    void killAt(const QStringList& arguments, const QString& place) const
    {
        const RunResult killed = zentor(arguments, "json", stoppingAt(place));
        EXPECT_TRUE(killed.crashed) << place.toStdString() << " not reached: " << killed.standardOutput.toStdString()
                                    << killed.standardError.toStdString();
    }

    // The registry and the disk agree, nothing is left to recover and
    // nothing to repair.
    void expectAgreement(const QStringList& registered) const
    {
        const QStringList disagreements = agreement.disagreements();
        EXPECT_TRUE(disagreements.isEmpty()) << disagreements.join('\n').toStdString();
        EXPECT_EQ(agreement.registered().join(", "), registered.join(", "));
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput, noRepair);
    }

    InstallationAgreement agreement{installation.installDir()};
};

struct KillCase {
    const char* name;
    bool appInstalled = false;
    QStringList command;
    // Where the run is stopped.
    QString place;
    // What check, the next run, says it found and what it leaves registered.
    QString found;
    QStringList recovered;
    // What the command run again leaves registered.
    QStringList finished;
};

void PrintTo(const KillCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageKillWindow : public PackageKill, public ::testing::WithParamInterface<KillCase> {};

TEST_P(PackageKillWindow, TheNextRunLeavesTheRegistryAndTheDiskInAgreement)
{
    const KillCase& test = GetParam();
    if (test.appInstalled) {
        appInstalledAndOfferedAnew();
    } else {
        offer(lib);
        offer(app1);
        offer(solo);
    }
    killAt(test.command, test.place);

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: " + test.found + "\n" + noRepair);
    EXPECT_EQ(lastRun()["result"], "failure");
    EXPECT_EQ(temporaryEntries().join(' '), "");
    expectAgreement(test.recovered);

    const RunResult again = zentor(test.command);
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
    expectAgreement(test.finished);
}

const QString nothingLeft = "Interrupted run found: nothing was left to undo.";

INSTANTIATE_TEST_SUITE_P(
    Windows, PackageKillWindow,
    ::testing::Values(
        KillCase{.name = "InstallMovingFiles",
                 .command = {"install", "solo"},
                 .place = "file-moved:2",
                 .found = "Interrupted run undone: solo.",
                 .recovered = {},
                 .finished = {"solo 1.0.0"}},
        KillCase{.name = "InstallBeforeItsCommit",
                 .command = {"install", "solo"},
                 .place = "before-commit",
                 .found = "Interrupted run undone: solo.",
                 .recovered = {},
                 .finished = {"solo 1.0.0"}},
        KillCase{.name = "InstallJustAfterItsCommit",
                 .command = {"install", "solo"},
                 .place = "change-committed",
                 .found = "Interrupted run finished: solo.",
                 .recovered = {"solo 1.0.0"},
                 .finished = {"solo 1.0.0"}},
        KillCase{.name = "BeforeAnyChange",
                 .command = {"install", "solo"},
                 .place = "run-started",
                 .found = nothingLeft,
                 .recovered = {},
                 .finished = {"solo 1.0.0"}},
        KillCase{.name = "UpgradeMovingTheOldFilesOut",
                 .appInstalled = true,
                 .command = {"upgrade"},
                 .place = "file-moved:2",
                 .found = "Interrupted run undone: app. Interrupted run finished: app.",
                 .recovered = {"app 1.0.0", "lib 1.0.0"},
                 .finished = {"app 2.0.0", "lib 1.0.0"}},
        KillCase{.name = "UpgradeBetweenTheOldFilesAndTheNew",
                 .appInstalled = true,
                 .command = {"upgrade"},
                 .place = "journal-written:2",
                 .found = "Interrupted run undone: app. Interrupted run finished: app.",
                 .recovered = {"app 1.0.0", "lib 1.0.0"},
                 .finished = {"app 2.0.0", "lib 1.0.0"}},
        KillCase{.name = "UpgradeMovingTheNewFilesIn",
                 .appInstalled = true,
                 .command = {"upgrade"},
                 .place = "file-moved:5",
                 .found = "Interrupted run undone: app. Interrupted run finished: app.",
                 .recovered = {"app 1.0.0", "lib 1.0.0"},
                 .finished = {"app 2.0.0", "lib 1.0.0"}},
        KillCase{.name = "UpgradeJustAfterItsCommit",
                 .appInstalled = true,
                 .command = {"upgrade"},
                 .place = "change-committed",
                 .found = "Interrupted run finished: app.",
                 .recovered = {"app 2.0.0", "lib 1.0.0"},
                 .finished = {"app 2.0.0", "lib 1.0.0"}},
        KillCase{.name = "UninstallOfADependency",
                 .appInstalled = true,
                 .command = {"uninstall", "lib"},
                 .place = "change-committed:1",
                 .found = "Interrupted run finished: lib.",
                 .recovered = {"lib 1.0.0"},
                 .finished = {}}),
    test::caseName);

// lib and app 1.0.0 installed, both offered anew; a file of the user's lies
// where app 2.0.0 puts one, so that the upgrade fails after lib 2.0.0 is
// committed and undoes it: lib 2.0.0 taken out, lib 1.0.0 put back and
// registered again, app 1.0.0's files put back. Stopped while it undoes, the
// next run leaves each package whole in one version, and so does the
// upgrade run again, which fails as before.
struct RollbackKillCase {
    const char* name;
    QString place;
    QString found;
    QStringList recovered;
};

void PrintTo(const RollbackKillCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageKillDuringRollback : public PackageKill, public ::testing::WithParamInterface<RollbackKillCase> {};

TEST_P(PackageKillDuringRollback, TheNextRunLeavesEachPackageWholeInOneVersion)
{
    const RollbackKillCase& test = GetParam();
    appInstalledAndOfferedAnew();
    offer(package("lib", "2.0.0", {"lib.txt", "sub/x.txt"}));
    QFile blocker(installPath("app/d.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way");
    blocker.close();
    agreement.usersOwn("app/d.txt", "in the way");

    killAt({"upgrade"}, test.place);

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: " + test.found + "\n" + noRepair);
    expectAgreement(test.recovered);

    // The file is still in the way: the upgrade fails again, and undoes all.
    EXPECT_EQ(zentor({"upgrade"}).exitCode, 1);
    expectAgreement(test.recovered);
}

// The journal entries of the upgrade: app's and lib's old files out (1, 2),
// lib's and app's new files in (3, 4), lib's taken out again (5), lib 1.0.0
// put back (6); the commits: lib 2.0.0 (1), lib 1.0.0 again (2). Until the
// second, lib 2.0.0 is registered with its install actions still to run;
// from the first uninstall action on, app 1.0.0's install actions are to run
// again too, and so are lib 1.0.0's once it is back.
INSTANTIATE_TEST_SUITE_P(
    Places, PackageKillDuringRollback,
    ::testing::Values(RollbackKillCase{.name = "BeforeTheNewVersionGoes",
                                       .place = "journal-written:5",
                                       .found = "Interrupted run undone: lib, app. Interrupted run finished: app, lib.",
                                       .recovered = {"app 1.0.0", "lib 2.0.0"}},
                      RollbackKillCase{.name = "BeforeTheOldVersionComesBack",
                                       .place = "journal-written:6",
                                       .found = "Interrupted run undone: lib. Interrupted run finished: app, lib.",
                                       .recovered = {"app 1.0.0", "lib 2.0.0"}},
                      RollbackKillCase{.name = "OnceTheOldVersionIsBack",
                                       .place = "change-committed:2",
                                       .found = "Interrupted run finished: app, lib.",
                                       .recovered = {"app 1.0.0", "lib 1.0.0"}}),
    test::caseName);

// base, mid (needing base) and top (needing mid) offered; a file of the
// user's lies where top puts its one file, so that "install top" fails on top
// after base and mid are committed, and undoes them: their files taken back,
// mid's first, the folders they made removed, then both unregistered in one
// commit. Stopped anywhere in that undoing, the next run leaves both
// installed or both gone, never mid without base, and nothing of a package
// that is gone; the install run again fails as before.
struct InstallRollbackKillCase {
    const char* name;
    QString place;
    QString found;
    QStringList recovered;
};

void PrintTo(const InstallRollbackKillCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageKillDuringInstallRollback : public PackageKill,
                                         public ::testing::WithParamInterface<InstallRollbackKillCase> {
protected:
    // Whatever holds a package's files, once it is gone.
    void expectNoFolderOfUnregistered() const
    {
        const QStringList registered = agreement.registered();
        for (const QString name : {"base", "mid"}) {
            if (!registered.contains(name + " 1.0.0")) {
                EXPECT_FALSE(QFileInfo::exists(installPath(name))) << name.toStdString();
            }
        }
    }
};

TEST_P(PackageKillDuringInstallRollback, LeavesNoPackageWithoutItsDependencies)
{
    const InstallRollbackKillCase& test = GetParam();
    offer(package("base", "1.0.0", {"base.txt", "sub/x.txt"}));
    offer(package("mid", "1.0.0", {"mid.txt", "sub/x.txt"}, {"base"}));
    offer(package("top", "1.0.0", {"top.txt"}, {"mid"}));
    QDir().mkpath(installPath("top"));
    QFile blocker(installPath("top/top.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way");
    blocker.close();
    agreement.usersOwn("top/top.txt", "in the way");

    killAt({"install", "top"}, test.place);

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: " + test.found + "\n" + noRepair);
    expectAgreement(test.recovered);
    expectNoFolderOfUnregistered();

    EXPECT_EQ(zentor({"install", "top"}).exitCode, 1);
    expectAgreement(test.recovered);
    expectNoFolderOfUnregistered();
}

// The undoing's places: mid's taken back written to the journal (4) and its
// two files moved back (1, 2), base's (5; 3, 4), the folders gone and the
// commit about to be made (3), and made (3).
const QString bothBack = "Interrupted run finished: base, mid.";

INSTANTIATE_TEST_SUITE_P(
    Places, PackageKillDuringInstallRollback,
    ::testing::Values(
        InstallRollbackKillCase{.name = "BeforeMidGoes",
                                .place = "journal-written:4",
                                .found = "Interrupted run undone: mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "WhileMidsFilesGo",
                                .place = "file-moved-back:1",
                                .found = "Interrupted run undone: mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "OnceMidsFilesWent",
                                .place = "file-moved-back:2",
                                .found = "Interrupted run undone: mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "BeforeBaseGoes",
                                .place = "journal-written:5",
                                .found = "Interrupted run undone: base, mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "WhileBasesFilesGo",
                                .place = "file-moved-back:3",
                                .found = "Interrupted run undone: base, mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "OnceBasesFilesWent",
                                .place = "file-moved-back:4",
                                .found = "Interrupted run undone: base, mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "OnceTheFoldersWent",
                                .place = "before-commit:3",
                                .found = "Interrupted run undone: base, mid. " + bothBack,
                                .recovered = {"base 1.0.0", "mid 1.0.0"}},
        InstallRollbackKillCase{.name = "OnceBothAreUnregistered",
                                .place = "change-committed:3",
                                .found = nothingLeft,
                                .recovered = {}}),
    test::caseName);

// The plan is in the journal, on disk, before the first file moves.
TEST_F(PackageKill, TheJournalIsOnDiskWhenTheFirstFileMoves)
{
    offer(solo);
    killAt({"install", "solo"}, "file-moved:1");

    auto registry = registry::PackageRegistry::open(installPath("zentor.registry"));
    ASSERT_TRUE(registry);
    const std::vector<registry::JournalEntry> entries = registry->journalEntries().value();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].package_name, "solo");
    for (const QString file : {"solo/sub/x.txt", "solo/y.txt", "solo/z.txt"})
        EXPECT_TRUE(entries[0].content.contains(file)) << file.toStdString();
    EXPECT_TRUE(entries[0].content.contains(installPath("solo/current")));
    EXPECT_TRUE(registry->findPackageIds("solo", registry::PackageFilter::Installed).empty());
}

// lib came with a push that is withdrawn since. The user asks for it in a
// run that is stopped once app is committed: lib keeps the reason it came
// for, and the run made again makes it the user's choice.
TEST_F(PackageKill, AStoppedRunLeavesAWithdrawnPushedPackagesReasonAsItWas)
{
    repository.setPush(2, {"lib"});
    offer(lib);
    offer(solo);
    ASSERT_EQ(zentor({"install", "solo"}).exitCode, 0);
    repository.setPush(3, {});
    offer(app1);

    killAt({"install", "lib", "app"}, "change-committed");

    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 RepositoryPush",
                                        "solo 1.0.0 ManualInstallation"}));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "Warning: Interrupted run finished: app.\n" + noRepair);
    expectAgreement({"app 1.0.0", "lib 1.0.0", "solo 1.0.0"});
    const RunResult again = zentor({"install", "lib", "app"});
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation",
                                        "solo 1.0.0 ManualInstallation"}));
}

// Two commands that find the same journal: the installation lock lets one
// of them recover it, and the other finds it recovered or is turned away.
TEST_F(PackageKill, OnlyOneOfTwoRacingCommandsRecovers)
{
    offer(solo);
    for (int round = 0; round < 3; ++round) {
        killAt({"install", "solo"}, "file-moved:2");
        auto first = runner.start(installation.at({"--format", "plain", "check"}));
        auto second = runner.start(installation.at({"--format", "plain", "check"}));
        const QString outputs = first->finish().standardOutput + second->finish().standardOutput;
        EXPECT_EQ(outputs.count("Interrupted run undone: solo."), 1) << outputs.toStdString();
        EXPECT_EQ(agreement.disagreements().join('\n'), "");
        EXPECT_EQ(agreement.registered().join(", "), "");
    }
}

// app 1.0.0 installed and held by a program, 2.0.0 offered; the upgrade was
// postponed, and its continued run is stopped.
class PostponedStop : public PackagePostponement {
protected:
    void SetUp() override
    {
#ifndef ZENTOR_STOP_POINTS
        GTEST_SKIP() << "the program has no stop points in this build";
#endif
        PackagePostponement::SetUp();
    }

    // What the temporary directory keeps for a postponed plan, joined.
    QString keptForThePlan() const
    {
        return temporaryEntries().filter(QRegularExpression("^postponed(/|$)")).join(' ');
    }
};

class PostponedKill : public PostponedStop, public ::testing::WithParamInterface<const char*> {};

TEST_P(PostponedKill, LeavesTheOldVersionOrTheNewWholeAndTheUpgradeFinishes)
{
    InstallationAgreement agreement(installation.installDir());
    agreement.published({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    agreement.published({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    EXPECT_TRUE(zentor({"continue-postponed"}, "json", stoppingAt(GetParam())).crashed);

    EXPECT_NE(keptForThePlan(), "");

    // The continued run's state went when it started: its run again can
    // only say what it found, and what to do, and the files kept for the
    // plan go.
    const RunResult again = zentor({"continue-postponed"}, "plain");
    EXPECT_TRUE(again.standardOutput.startsWith("Warning: Interrupted run")) << again.standardOutput.toStdString();
    EXPECT_TRUE(again.standardOutput.endsWith("Warning: 0 postponed operation records found - should be 1. Nothing "
                                              "is postponed; run upgrade to finish.\n"))
        << again.standardOutput.toStdString();
    EXPECT_EQ(keptForThePlan(), "");
    EXPECT_EQ(agreement.disagreements().join('\n'), "");
    const QStringList registered = agreement.registered();
    EXPECT_TRUE(registered == QStringList{"app 1.0.0"} || registered == QStringList{"app 2.0.0"})
        << registered.join(", ").toStdString();

    EXPECT_EQ(zentor({"upgrade"}).exitCode, 0);
    EXPECT_EQ(agreement.disagreements().join('\n'), "");
    EXPECT_EQ(agreement.registered().join(", "), "app 2.0.0");
}

INSTANTIATE_TEST_SUITE_P(Places, PostponedKill, ::testing::Values("file-moved:1", "change-committed"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString(info.param).remove(':').remove('-').toStdString();
                         });

// Whatever comes next after a continued run stopped, the clean-up of a run
// that succeeded included, removes the files kept for the plan, which no
// longer exists.
struct LeftoverCase {
    const char* name;
    QString place;
    QStringList next;
    QString registered;
};

void PrintTo(const LeftoverCase& test, std::ostream* out)
{
    *out << test.name;
}

class PostponedLeftovers : public PostponedStop, public ::testing::WithParamInterface<LeftoverCase> {
protected:
    void SetUp() override
    {
        PostponedStop::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    }
};

TEST_P(PostponedLeftovers, GoWithTheNextRunThatHoldsTheInstallation)
{
    const LeftoverCase& test = GetParam();
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    EXPECT_TRUE(zentor({"continue-postponed"}, "json", stoppingAt(test.place)).crashed);
    ASSERT_NE(keptForThePlan(), "");

    zentor(test.next);

    EXPECT_EQ(keptForThePlan(), "");
    EXPECT_EQ(installed().join(", "), test.registered);
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, noRepair);
}

INSTANTIATE_TEST_SUITE_P(
    Next, PostponedLeftovers,
    ::testing::Values(LeftoverCase{.name = "CheckAfterAStopBeforeTheCommit",
                                   .place = "file-moved:1",
                                   .next = {"check"},
                                   .registered = "app 1.0.0 ManualInstallation"},
                      LeftoverCase{.name = "ContinuePostponedAfterTheCommit",
                                   .place = "change-committed",
                                   .next = {"continue-postponed"},
                                   .registered = "app 2.0.0 ManualInstallation"},
                      LeftoverCase{.name = "UpgradeAfterAStopInTheCleanUp",
                                   .place = "temporary-removed:1",
                                   .next = {"upgrade"},
                                   .registered = "app 2.0.0 ManualInstallation"},
                      LeftoverCase{.name = "InstallOfAnotherAfterAStopBeforeTheCommit",
                                   .place = "file-moved:1",
                                   .next = {"install", "other"},
                                   .registered = "app 1.0.0 ManualInstallation, other 1.0.0 ManualInstallation"}),
    test::caseName);

// While a postponed plan is stored, the files kept for it stay, whatever
// runs meanwhile, one stopped included; its continued run takes them away.
TEST_F(PostponedStop, ThePlansFilesStayWhileThePlanIsStored)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    const QString kept = keptForThePlan();
    ASSERT_TRUE(kept.contains("postponed/app_2.0.0_any.zentor")) << kept.toStdString();

    EXPECT_TRUE(zentor({"install", "other"}, "json", stoppingAt("file-moved:1")).crashed);
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: Interrupted run undone: other.\n" + noRepair);
    EXPECT_EQ(temporaryEntries().join(' '), kept);
    EXPECT_EQ(zentor({"install", "other"}).exitCode, 0);
    EXPECT_EQ(keptForThePlan(), kept);

    EXPECT_EQ(zentor({"continue-postponed"}).exitCode, 0);
    EXPECT_EQ(temporaryEntries(), QStringList{});
    EXPECT_EQ(installed(), (QStringList{"app 2.0.0 ManualInstallation", "other 1.0.0 ManualInstallation"}));
}

// The self-upgrade, stopped anywhere: the link the program is started by
// leads to one whole version throughout, and the program started through it
// puts the installation right; the command run again through it ends with
// the new version installed once, the old one unregistered with its
// folder's removal scheduled.
class SelfUpgradeKill : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
#ifndef ZENTOR_STOP_POINTS
        GTEST_SKIP() << "the program has no stop points in this build";
#endif
        if (PackageRepository::developmentKey().isEmpty())
            GTEST_SKIP() << "a release key is embedded";
    }

    SelfInstallation self;
};

TEST_P(SelfUpgradeKill, TheProgramsLinkLeadsToAWholeVersionAndTheCommandRunAgainFinishes)
{
    self.installSelf("1.0.0");
    self.publishSelf("2.0.0");
    InstallationAgreement agreement(self.installDir());
    agreement.published(SelfInstallation::selfPackage("1.0.0"));
    agreement.published(SelfInstallation::selfPackage("2.0.0"));
    const RunResult killed = self.run({"--format", "json", "self-upgrade"}, {{"ZENTOR_TEST_STOP_AT", GetParam()}});
    EXPECT_TRUE(killed.crashed) << killed.standardOutput.toStdString();

    const QStringList versions{self.installDir() + "/zentor-1.0.0", self.installDir() + "/zentor-2.0.0"};
    EXPECT_TRUE(versions.contains(self.linkTarget())) << self.linkTarget().toStdString();
    QFile program(self.program());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_TRUE(program.readAll() == programBytes());
    const RunResult check = self.run({"--format", "plain", "check"});
    EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
    // Stopped before the installation changed, there is nothing to report.
    EXPECT_TRUE(check.standardOutput == "RepairMode: None\n" ||
                (check.standardOutput.startsWith("Warning: Interrupted run") &&
                 check.standardOutput.endsWith("\nRepairMode: None\n")))
        << check.standardOutput.toStdString();
    EXPECT_EQ(entriesBelow(self.installDir() + "/tmp").join(' '), "");

    const RunResult again = self.run({"--format", "json", "self-upgrade"});
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString() << again.standardError.toStdString();
    EXPECT_EQ(self.installedVersions(), QStringList{"2.0.0"});
    EXPECT_EQ(self.linkTarget(), self.installDir() + "/zentor-2.0.0");
    // One task removes the old folder, also when the run was stopped once it
    // was registered, or while it was written; nothing of such a write stays
    // beside the tasks (their folder holds its lock files besides).
    const QStringList tasks = self.tasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_TRUE(tasks[0].contains(self.installDir() + "/zentor-1.0.0")) << tasks[0].toStdString();
    const QDir tasksFolder(self.runner.systemRoot() + "/tasks");
    EXPECT_EQ(tasksFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                  .filter(QRegularExpression("^\\.(?!store\\.lock$)"))
                  .join(' ')
                  .toStdString(),
              "");
    agreement.leftForLater("zentor-1.0.0");
    EXPECT_EQ(agreement.disagreements().join('\n'), "");
}

// Every place from the links' hand-over to the old version's retirement:
// the new version's file moved in, its link made beside the old one and not
// yet renamed over it, then in its place before the commit, and the task
// that removes the old folder written but not yet in place.
INSTANTIATE_TEST_SUITE_P(Places, SelfUpgradeKill,
                         ::testing::Values("links-handed-over", "journal-written", "file-moved:1", "link-made",
                                           "before-commit", "change-committed", "store-file-written",
                                           "old-version-retired"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString(info.param).remove(':').remove('-').toStdString();
                         });

} // namespace
} // namespace zentor::support

/*
 * Tests for the step that gathers the paths a set of packages touches and asks a detector which
 * processes and services hold them. The fixture registers installed packages in a scratch registry
 * and builds unpacked package trees in temporary folders. It then runs the step against a fake
 * detector, which records every list of paths registered with it, hands back its queued answers in
 * order and counts its queries. run() reads the arguments of the single finished signal: a success
 * flag, the holders, and a flag that mirrors the detector's restartRequired.
 */
#include "fake_locked_files_detector.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "scratch_registry.h"
#include "step/find_locked_files_step.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor;
using util::ProcessInfo;

namespace {

using Info = util::LockedFilesDetector::LockedFilesInfo;

// Creates the parent folders, then an empty file. An ASSERT inside a void helper only returns from
// the helper, so the test goes on and is marked failed.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class FindLockedFilesStepTest : public ::testing::Test {
protected:
    // The registry is built from scratch.create(). This works because scratch is declared before
    // registry and members are initialised in declaration order.
    FindLockedFilesStepTest() : registry(scratch.create()) {}

    QString installDir() const { return installRoot.path(); }

    // Replaces the sample package's file list with the given entries, each a key-relative path,
    // its directory key and a flag, before registering it.
    void install(const QString& name, std::vector<registry::InstalledFile> files)
    {
        registry::InstalledPackage package = zentor::testing::sampleInstalledPackage(name);
        package.files = std::move(files);
        ASSERT_TRUE(registry.registerInstalledPackage(package));
    }

    // An unpacked package with the files below data/.
    QString unpacked(const QString& name, const QStringList& dataFiles)
    {
        const QString root = unpackedRoot.filePath(name);
        for (const QString& file : dataFiles)
            touch(root + QStringLiteral("/data/") + file);
        QDir().mkpath(root);
        return root;
    }

    // Runs the step once; the arguments of its one finished.
    QVariantList run(const QVector<PackageName>& names, const QStringList& dirs)
    {
        // A fresh step for every call, so no state carries over between runs. If finished is never
        // emitted, value(0) returns an empty list and the checks on it fail.
        step::FindLockedFilesStep step(installDir(), &registry, &detector);
        QSignalSpy finished(&step, &step::FindLockedFilesStep::finished);
        step.process(names, dirs);
        EXPECT_EQ(finished.size(), 1);
        return finished.value(0);
    }

    QStringList registeredPaths() const
    {
        // Only the first registration is looked at. It is sorted, so the order in which the step
        // collects paths does not matter.
        QStringList paths = detector.registered.value(0);
        paths.sort();
        return paths;
    }

    zentor::testing::ScratchRegistry scratch;
    registry::PackageRegistry registry;
    QTemporaryDir installRoot;
    QTemporaryDir unpackedRoot;
    FakeLockedFilesDetector detector;
};

} // namespace

TEST_F(FindLockedFilesStepTest, RegistersInstalledAndTargetPathsOnceAndReportsTheHolders)
{
    // Both registry entries of "tool" are expected among the registered paths, whatever their
    // third field says.
    install("tool", {{"tool/bin/tool.exe", types::DirectoryKey::InstallDirectory, false},
                     {"tool/current", types::DirectoryKey::InstallDirectory, true}});
    // The first file lands on the same path as the installed tool.exe and must be registered only
    // once. "top-level-file" sits directly in data with no key folder and is expected to be left
    // out.
    const QString newTool = unpacked(
        "tool-2", {"InstallDirectory/tool/bin/tool.exe", "InstallDirectory/tool/.cache/x.dll", "top-level-file"});
    // An unpacked folder without a data folder only produces an info message.
    const QString noData = unpackedRoot.filePath("no-data");
    QDir().mkpath(noData);
    Info holders;
    holders.processes = {{"editor.exe", 4242}};
    holders.services = {{"Print Spooler", 880}};
    holders.restartRequired = true;
    detector.lists = {holders};
    MessageCapture capture;

    const QVariantList finished = run({PackageName("tool")}, {newTool, noData});

    const QString root = QDir(installDir()).absolutePath();
    // Three paths in sorted order: the cache dll from the unpacked tree, tool.exe from both
    // sources, and "current" from the registry.
    EXPECT_EQ(registeredPaths(), (QStringList{root + "/tool/.cache/x.dll", root + "/tool/bin/tool.exe",
                                              root + "/tool/current"}));
    EXPECT_EQ(detector.registered.size(), 1);
    EXPECT_EQ(finished.value(0).toBool(), true);
    // Processes come first, then services, merged into one list.
    EXPECT_EQ(finished.value(1).value<QVector<ProcessInfo>>(),
              (QVector<ProcessInfo>{{"editor.exe", 4242}, {"Print Spooler", 880}}));
    EXPECT_EQ(finished.value(2).toBool(), true);
    EXPECT_TRUE(capture.contains(QtInfoMsg, "Data folder is missing in unpacked package dir"));
}

// "twice" is registered twice and "missing" never. Both are warned about with their counts and add
// no paths. The unknown key is rejected with a critical message, yet "ok.dll" beside it is still
// registered.
TEST_F(FindLockedFilesStepTest, WhatCannotBeCollectedMakesItFailButTheRestIsStillLookedAt)
{
    install("once", {{"once/a.dll", types::DirectoryKey::InstallDirectory, false}});
    install("twice", {{"twice/1", types::DirectoryKey::InstallDirectory, false}});
    install("twice", {{"twice/2", types::DirectoryKey::InstallDirectory, false}});
    const QString unknownKey = unpacked("odd", {"NoSuchKey/odd.dll", "InstallDirectory/odd/ok.dll"});
    Info holders;
    holders.processes = {{"viewer.exe", 17}};
    detector.lists = {holders};
    MessageCapture capture;

    const QVariantList finished =
        run({PackageName("twice"), PackageName("missing"), PackageName("once")}, {unknownKey});

    const QString root = QDir(installDir()).absolutePath();
    EXPECT_EQ(registeredPaths(), (QStringList{root + "/odd/ok.dll", root + "/once/a.dll"}));
    // The step reports failure, but the holders of the paths it did collect are still reported.
    EXPECT_EQ(finished.value(0).toBool(), false);
    EXPECT_EQ(finished.value(1).value<QVector<ProcessInfo>>(), (QVector<ProcessInfo>{{"viewer.exe", 17}}));
    EXPECT_TRUE(capture.contains(QtWarningMsg, R"(Incorrect number of packages found: "twice" 2)"));
    EXPECT_TRUE(capture.contains(QtWarningMsg, R"(Incorrect number of packages found: "missing" 0)"));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, R"(Unhandled/invalid dir id "NoSuchKey")"));
}

TEST_F(FindLockedFilesStepTest, ADetectorFailureEndsItOnceWithNothing)
{
    install("tool", {{"tool/a", types::DirectoryKey::InstallDirectory, false}});
    Info holders;
    holders.processes = {{"editor.exe", 1}};
    // The detector is replaced for each case, because the fixture's detector is reused across the
    // loop.
    const struct {
        const char* name;
        bool registers;
        std::optional<Info> list;
        int listCalls;
    } cases[] = {
        {.name = "registration refused", .registers = false, .list = holders, .listCalls = 0},
        {.name = "query failed", .registers = true, .list = std::nullopt, .listCalls = 1},
    };
    for (const auto& test : cases) {
        detector = FakeLockedFilesDetector{};
        detector.setFilesResult = test.registers;
        detector.lists = {test.list};
        const QVariantList finished = run({PackageName("tool")}, {});
        EXPECT_FALSE(finished.value(0).toBool()) << test.name;
        // On either failure the step still finishes once, with no holders and the last flag false.
        EXPECT_TRUE(finished.value(1).value<QVector<ProcessInfo>>().isEmpty()) << test.name;
        EXPECT_FALSE(finished.value(2).toBool()) << test.name;
        EXPECT_EQ(detector.listCalls, test.listCalls) << test.name;
    }
}

TEST_F(FindLockedFilesStepTest, NothingToLookAtIsStillAskedAbout)
{
    // With no packages and no folders, the step still registers an empty path list once and
    // queries once, then succeeds.
    const QVariantList finished = run({}, {});
    EXPECT_EQ(detector.registered, QVector<QStringList>{QStringList{}});
    EXPECT_EQ(detector.listCalls, 1);
    EXPECT_EQ(finished.value(0).toBool(), true);
}

TEST_F(FindLockedFilesStepTest, ItsResultCrossesAQueuedConnection)
{
    step::FindLockedFilesStep step(installDir(), &registry, &detector);
    Info holders;
    holders.processes = {{"editor.exe", 4242}};
    detector.lists = {holders};
    QVector<ProcessInfo> received;
    QObject receiver;
    // A queued connection needs the signal's argument types to be known to Qt's meta-type system.
    // An empty result before processEvents shows the call was really queued.
    QObject::connect(&step, &step::FindLockedFilesStep::finished, &receiver,
                     [&](bool, QVector<ProcessInfo> processes, bool) { received = processes; }, Qt::QueuedConnection);
    step.process({}, {});
    EXPECT_TRUE(received.isEmpty()) << "delivered after process returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QVector<ProcessInfo>{{"editor.exe", 4242}}));
}

TEST_F(FindLockedFilesStepTest, NeitherWorksNorAborts)
{
    step::FindLockedFilesStep step(installDir(), &registry, &detector);
    MessageCapture capture;
    // abort() only logs at debug level. The step never reports itself as working.
    step.abort();
    EXPECT_FALSE(step.isWorking());
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Abort is not supported."));
}

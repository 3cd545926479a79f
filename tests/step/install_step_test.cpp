/*
 * Tests for InstallStep on a fixture with an install directory, a device-metadata store, a
 * registry database and a capture of log messages. prepare() turns a TestPackage into a request
 * that pairs a package file with its unpacked folder. install(requests, requested, pushed)
 * installs the first package within the call and each further one from the event loop, emitting
 * installed or error per package and finished at the end. abort() undoes what was done and emits
 * rolledBack. StepSignals logs the signal order so that a test can compare the whole sequence.
 * Parameterised suites check that each failure leaves disk, registry and action tables as they
 * were, and that an obstacle to undoing keeps every package installed.
 */
#include "step/install_step.h"

#include "case_name.h"
#include "platform/symbolic_link.h"
#include "platform/tree_removal.h"
#include "qt_printers.h"
#include "step_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace zentor::step {
namespace {

using test::readFile;
using test::TestPackage;
using test::treeOf;
using test::writeFile;

// One action for each action table. The registry value is a key-prefixed path.
const QByteArray threeActions = R"([
    {"action": "win-driver", "inf": "InstallDirectory/drv/x.inf"},
    {"action": "win-registry", "entry": "HKLM/Software/Vendor", "key": "Path", "value": "InstallDirectory/bin",
     "type": "REG_SZ"},
    {"action": "debug-message", "text": "installed"}
])";

// File names and contents carry the name, so several packages can share one install directory. For
// example "a" gives bin/a.exe holding "MZ-a", and a link current/a to ../bin/a.exe.
TestPackage samplePackage(const QString& name = "sample")
{
    return TestPackage{
        .name = name,
        .dataFiles = {{"InstallDirectory/bin/" + name + ".exe", "MZ-" + name.toUtf8()},
                      {"InstallDirectory/lib/" + name + ".dll", "library"}},
        .symlinks = {{"data/InstallDirectory/current/" + name, "../bin/" + name + ".exe"}},
        .actionsJson = threeActions,
    };
}

// The signals of one step, recorded in order.
class StepSignals {
public:
    // Errors are logged as "error <name> <number>", the number being the enum's integer value.
    explicit StepSignals(InstallStep& step)
    {
        QObject::connect(&step, &InstallStep::installed, [this](const PackageName& name) { log << "installed " + name; });
        QObject::connect(&step, &InstallStep::error, [this](const PackageName& name, InstallStep::Error error) {
            log << QString("error %1 %2").arg(name).arg(int(error));
        });
        QObject::connect(&step, &InstallStep::finished, [this] { log << "finished"; });
        QObject::connect(&step, &InstallStep::rolledBack, [this] { log << "rolledBack"; });
    }

    QStringList log;
};

class InstallStepTest : public test::StepTest {
protected:
    // Files and links below the installation directory, without folders.
    QStringList installedEntries() const { return treeOf(installPath()).filter(QRegularExpression("[^/]$")); }

    // Sums the rows of all three action tables, so one check covers every kind of action.
    int actionRowsInAllTables() const
    {
        int count = 0;
        for (const char* table : {"win_driver_actions", "win_registry_actions", "debug_message_actions"})
            count += db.count(table);
        return count;
    }

    // The step is declared before events, so it already exists when StepSignals connects to it.
    InstallStep step{installPath(), &registry};
    StepSignals events{step};
};

TEST_F(InstallStepTest, InstallsFilesLinksRecordAndActionRows)
{
    // "installed sample" is logged within install(), while "finished" only comes from the event
    // loop.
    step.install({prepare(samplePackage())}, {"sample"}, {});
    EXPECT_EQ(events.log, QStringList({"installed sample"}));
    ASSERT_TRUE(test::waitUntil([&] { return events.log.size() == 2; }));
    EXPECT_EQ(events.log.last(), "finished");
    EXPECT_FALSE(step.isWorking());

    EXPECT_EQ(installedEntries(),
              QStringList({"bin/sample.exe", "current/sample -> ../bin/sample.exe", "lib/sample.dll"}));
    EXPECT_EQ(readFile(installPath("current/sample")), "MZ-sample");
    // Files come first, then links, each with its key prefix.
    EXPECT_EQ(recordedFiles("sample"), QStringList({"InstallDirectory/bin/sample.exe",
                                                    "InstallDirectory/lib/sample.dll",
                                                    "InstallDirectory/current/sample (link)"}));
    const auto record = registry.loadInstalledPackage(registry.findPackageIds("sample", registry::PackageFilter::Installed).at(0));
    ASSERT_TRUE(record.has_value());
    // "MZ-sample" (9) plus "library" (7) gives 16. The link is not counted.
    EXPECT_EQ(record->installedSize, qint64(strlen("MZ-sample") + strlen("library")));
    EXPECT_EQ(record->installedReason, types::InstallEventSource::ManualInstallation);
    EXPECT_EQ(record->properties.version, "1.0.0");

    EXPECT_EQ(db.count("win_driver_actions"), 1);
    EXPECT_EQ(db.scalar("select value from win_registry_actions")->toString(), "InstallDirectory/bin");
    EXPECT_EQ(db.scalar("select text from debug_message_actions")->toString(), "installed");
    // Only the meta files are read from the package file.
    EXPECT_FALSE(capture.contains(QtWarningMsg, "Package registration failed:"));
}

TEST_F(InstallStepTest, EmptyListFinishesInsideInstall)
{
    step.install({}, {}, {});
    EXPECT_EQ(events.log, QStringList({"finished"}));
    EXPECT_FALSE(step.isWorking());
}

TEST_F(InstallStepTest, EachFurtherPackageStartsFromTheEventLoop)
{
    // Only the first package is installed within the call. The step stays working until b and
    // finished follow from the event loop.
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b"))}, {}, {});
    EXPECT_EQ(events.log, QStringList({"installed a"}));
    EXPECT_TRUE(step.isWorking());
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(events.log, QStringList({"installed a", "installed b", "finished"}));
}

// The pushed names decide first, then the requested ones. "Sample" with a capital letter does not
// match "sample", so that case is a dependency.
TEST_F(InstallStepTest, ReasonFollowsThePushedThenTheRequestedNames)
{
    const struct {
        QStringList requested;
        QStringList pushed;
        types::InstallEventSource reason;
    } cases[] = {
        {.requested = {"sample"}, .pushed = {}, .reason = types::InstallEventSource::ManualInstallation},
        {.requested = {"sample"}, .pushed = {"sample"}, .reason = types::InstallEventSource::RepositoryPush},
        {.requested = {}, .pushed = {"sample"}, .reason = types::InstallEventSource::RepositoryPush},
        {.requested = {"other"}, .pushed = {"Sample"}, .reason = types::InstallEventSource::DependencyInstallation},
        {.requested = {}, .pushed = {}, .reason = types::InstallEventSource::DependencyInstallation},
    };
    for (const auto& c : cases) {
        // Each case gets its own step, and aborts it before the next, so that "sample" is never
        // installed twice.
        InstallStep caseStep(installPath(), &registry);
        caseStep.install({prepare(samplePackage())}, c.requested, c.pushed);
        ASSERT_TRUE(test::waitUntil([&] { return !caseStep.isWorking(); }));
        const auto ids = registry.findPackageIds("sample", registry::PackageFilter::Installed);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(registry.loadInstalledPackage(ids.front())->installedReason, c.reason)
            << c.requested.join(',').toStdString() << " / " << c.pushed.join(',').toStdString();
        caseStep.abort();
        ASSERT_TRUE(test::waitUntil([&] { return registry.findPackageIds("sample", registry::PackageFilter::Any).empty(); }));
    }
}

// Declared ahead because FailureCase's setUp takes an InstallFailure.
class InstallFailure;

struct FailureCase {
    const char* name;
    // Changes the package before it is prepared.
    std::function<void(TestPackage&)> package{};
    // Changes the disk or the registry after it is prepared.
    std::function<void(InstallFailure&, const InstallStep::InstallRequest&)> setUp{};
    // A null message means the failure is checked without looking for a log text.
    const char* message;
};

// Used by GoogleTest to show a case by its name.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// The using-declarations make the protected helpers public, so the lambdas in failureCases can
// call them on the fixture.
class InstallFailure : public InstallStepTest, public ::testing::WithParamInterface<FailureCase> {
public:
    using InstallStepTest::db;
    using InstallStepTest::installPath;
};

// Package links already installed: "cur" leads to its own folder, "up" from
// there out of the tree into a folder beside it.
void plantChainOut(InstallFailure& t)
{
    // "cur" leads to the install directory itself. "up" reads lexically as "outside" inside the
    // tree, so only following its links shows where it leads.
    QDir().mkpath(t.installPath() + "/../outside");
    ASSERT_TRUE(platform::createSymbolicLink(".", t.installPath("cur")));
    ASSERT_TRUE(platform::createSymbolicLink("cur/cur/../../outside", t.installPath("up")));
}

const FailureCase failureCases[] = {
    {.name = "existing file",
     .setUp = [](InstallFailure& t, const auto&) { writeFile(t.installPath("lib/sample.dll"), "theirs"); },
     .message = "File already exists."},
    {.name = "link path outside data",
     .package = [](TestPackage& p) { p.symlinks = {{"InstallDirectory/x", "bin/sample.exe"}}; },
     .message = "Symlink path is invalid:"},
    {.name = "link path climbing out",
     .package = [](TestPackage& p) { p.symlinks = {{"data/InstallDirectory/../x", "a"}}; },
     .message = "Symlink path is invalid:"},
    {.name = "link path with an unknown key",
     .package = [](TestPackage& p) { p.symlinks = {{"data/Elsewhere/x", "a"}}; },
     .message = "Symlink path is invalid:"},
    {.name = "link target leaving the tree",
     .package = [](TestPackage& p) { p.symlinks = {{"data/InstallDirectory/x", "../../etc"}}; },
     .message = "Symlink path is invalid:"},
    {.name = "link below another link",
     .package =
         [](TestPackage& p) {
             // "a/b" leads to "..", so "a/b/c" would sit below another link of the same package.
             p.symlinks = {{"data/InstallDirectory/a/b", ".."}, {"data/InstallDirectory/a/b/c", "x"}};
         },
     .message = "Symlink path is invalid:"},
    {.name = "target leaving through another link",
     .package =
         [](TestPackage& p) {
             // "c" climbs out through the package's own link "a/b", which leads up one level.
             p.symlinks = {{"data/InstallDirectory/a/b", ".."}, {"data/InstallDirectory/c", "a/b/../.."}};
         },
     .message = "Symlink path is invalid:"},
    {.name = "absolute link target",
     .package = [](TestPackage& p) { p.symlinks = {{"data/InstallDirectory/x", "/etc/passwd"}}; },
     .message = "Symlink path is invalid:"},
    {.name = "link location taken",
     .setUp = [](InstallFailure& t, const auto&) { writeFile(t.installPath("current/sample"), "theirs"); },
     .message = "Failed to create symlink. File already exists at"},
    {.name = "link inside the unpacked data",
     .setUp =
         [](InstallFailure&, const InstallStep::InstallRequest& r) {
             // A link planted in the unpacked data that leads to an absolute folder outside.
             ASSERT_TRUE(
                 platform::createSymbolicLink("/etc", r.unpackedDir.absoluteFilePath("data/InstallDirectory/etc")));
         },
     .message = "Symlink path is invalid:"},
    {.name = "linked key folder",
     .setUp =
         [](InstallFailure& t, const InstallStep::InstallRequest& r) {
             // The whole WindowsDevicesMetadata key folder in the unpacked data is replaced by a
             // link to a folder beside the install directory.
             QDir().mkpath(t.installPath() + "/../elsewhere");
             ASSERT_TRUE(platform::createSymbolicLink(t.installPath() + "/../elsewhere",
                                                      r.unpackedDir.absoluteFilePath("data/WindowsDevicesMetadata")));
         },
     .message = "Symlink path is invalid:"},
    // Links that other packages left on disk: each passed its own check. A
    // path is placed without following any of them, wherever they lead.
    {.name = "file through other packages' links out of the tree",
     .package = [](TestPackage& p) { p.dataFiles.insert("InstallDirectory/up/planted.txt", "x"); },
     .setUp = [](InstallFailure& t, const auto&) { plantChainOut(t); },
     .message = "/up/planted.txt\" would be placed through the link"},
    {.name = "link through other packages' links out of the tree",
     .package = [](TestPackage& p) { p.symlinks.insert("data/InstallDirectory/up/l", "x"); },
     .setUp = [](InstallFailure& t, const auto&) { plantChainOut(t); },
     .message = "/up/l\" would be placed through the link"},
    {.name = "file in the temporary folder through another package's link",
     .package = [](TestPackage& p) { p.dataFiles.insert("InstallDirectory/cur/tmp/uninstalled", "x"); },
     .setUp = [](InstallFailure& t, const auto&) { plantChainOut(t); },
     .message = "/cur/tmp/uninstalled\" would be placed through the link"},
    {.name = "link on the registry through another package's link",
     .package = [](TestPackage& p) { p.symlinks.insert("data/InstallDirectory/cur/zentor.registry", "bin"); },
     .setUp = [](InstallFailure& t, const auto&) { plantChainOut(t); },
     .message = "/cur/zentor.registry\" would be placed through the link"},
    // The target is judged on disk: the link "u" there leads out.
    {.name = "link target through another package's link out of the tree",
     .package = [](TestPackage& p) { p.symlinks.insert("data/InstallDirectory/a/b", "../u/x"); },
     .setUp =
         [](InstallFailure& t, const auto&) {
             // "u" is already on disk and leads to ../outside, so the package link's target
             // "../u/x" leaves the tree once the link is followed.
             QDir().mkpath(t.installPath() + "/../outside");
             ASSERT_TRUE(platform::createSymbolicLink("../outside", t.installPath("u")));
         },
     .message = "Link leads outside its directory:"},
    // A name of the target may be another package's link, which sends the
    // ".." after it wherever it leads.
    {.name = "link target climbing after a name",
     .package = [](TestPackage& p) { p.symlinks.insert("data/InstallDirectory/x", "a/../b"); },
     .message = "Symlink path is invalid:"},
    {.name = "link climbing from where another package's link leads its folder",
     .package = [](TestPackage& p) { p.symlinks.insert("data/InstallDirectory/root/x/y", "../.."); },
     .setUp =
         [](InstallFailure& t, const auto&) { ASSERT_TRUE(platform::createSymbolicLink(".", t.installPath("root"))); },
     .message = "/root/x/y\" would be placed through the link"},
    // What an earlier run unpacked may be gone by the time a postponed run
    // continues.
    {.name = "unpacked folder missing",
     .setUp =
         [](InstallFailure&, const InstallStep::InstallRequest& r) {
             // The unpacked folder is removed after prepare, as for a run continued later.
             ASSERT_TRUE(platform::removeTree(r.unpackedDir.absolutePath()));
         },
     .message = "The unpacked package is missing or unreadable:"},
    {.name = "unpacked file missing",
     .setUp =
         [](InstallFailure&, const InstallStep::InstallRequest& r) {
             ASSERT_TRUE(QFile::remove(r.unpackedDir.absoluteFilePath("data/InstallDirectory/lib/sample.dll")));
         },
     .message = "The unpacked package lacks \"data/InstallDirectory/lib/sample.dll\""},
    {.name = "unpacked file the package does not hold",
     .setUp =
         [](InstallFailure&, const InstallStep::InstallRequest& r) {
             // An extra file in the unpacked data makes it disagree with the package file.
             writeFile(r.unpackedDir.absoluteFilePath("data/InstallDirectory/bin/extra.exe"), "MZ");
         },
     .message = "The unpacked package holds a file its package does not: \"data/InstallDirectory/bin/extra.exe\""},
    {.name = "unknown data key",
     .package = [](TestPackage& p) { p.dataFiles.insert("Elsewhere/x", "x"); },
     .message = "Bad dirid was not filtered out beforehand."},
    {.name = "failed registration",
     .setUp =
         [](InstallFailure& t, const auto&) {
             // An SQLite trigger that aborts every insert into packages, so registration fails.
             t.db.exec("create trigger refuse before insert on packages begin select raise(abort, 'refused'); end");
         },
     .message = "Package registration failed:"},
    {.name = "action row not stored",
     .setUp =
         [](InstallFailure& t, const auto&) {
             // Only inserts into win_registry_actions fail, after the package row and the driver
             // row could be written.
             t.db.exec("create trigger refuse before insert on win_registry_actions"
                       " begin select raise(abort, 'refused'); end");
         },
     .message = "Failed to record an action data: \"struct zentor::types::WinRegistryAction\""},
    // The container itself cannot be read: no message of the install step.
    {.name = "unreadable container",
     .setUp =
         [](InstallFailure&, const InstallStep::InstallRequest& r) { writeFile(r.packageFilePath, "not a package"); },
     .message = nullptr},
};

TEST_P(InstallFailure, FailsThePackageAndLeavesNothingBehind)
{
    // Each case changes the package, prepares it, then changes disk or registry, and snapshots
    // both trees before the step runs.
    const FailureCase& c = GetParam();
    TestPackage package = samplePackage();
    if (c.package)
        c.package(package);
    const InstallStep::InstallRequest request = prepare(package);
    if (c.setUp)
        c.setUp(*this, request);
    const QStringList before = installedEntries();
    const QStringList unpackedBefore = treeOf(request.unpackedDir.absolutePath());

    step.install({request}, {}, {});
    // One error and no finished. The step stays working until abort.
    EXPECT_EQ(events.log, QStringList({"error sample 2"}));
    EXPECT_TRUE(step.isWorking());
    if (c.message) {
        EXPECT_TRUE(capture.contains(c.message)) << c.message;
    }

    EXPECT_EQ(installedEntries(), before);
    // Nothing may appear in the folder beside the tree that the link cases aim at.
    EXPECT_EQ(treeOf(installPath() + "/../outside"), QStringList());
    EXPECT_EQ(treeOf(request.unpackedDir.absolutePath()), unpackedBefore);
    EXPECT_TRUE(registry.findPackageIds("sample", registry::PackageFilter::Any).empty());
    EXPECT_EQ(actionRowsInAllTables(), 0);
    // A file that was there before the install keeps its own content.
    if (QFile::exists(installPath("lib/sample.dll"))) {
        EXPECT_EQ(readFile(installPath("lib/sample.dll")), "theirs");
    }

    // After a failure nothing is left to undo, and rolledBack is emitted before abort() returns.
    step.abort();
    EXPECT_EQ(events.log.last(), "rolledBack");
    EXPECT_TRUE(capture.contains(QtDebugMsg, "No packages to roll back."));
}

// caseName turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(Cases, InstallFailure, ::testing::ValuesIn(failureCases), test::caseName);

// A repository entry may lead to the signed file of another package (one
// that is installed already included), or of another version or
// architecture of the package: it is refused before anything moves. A
// request without a plan (a postponed run stored before plans were kept)
// is held to its name.
TEST_F(InstallStepTest, APackageFileOtherThanPlannedIsRefused)
{
    using Planned = InstallStep::PlannedPackage;
    const struct {
        const char* what;
        QString fileOf;
        QString fileVersion = "1.0.0";
        std::optional<Planned> planned{};
        QString warning;
    } cases[] = {
        {.what = "another name, no plan",
         .fileOf = "lib",
         .warning = "The package file lib_1.0.0_any.zentor holds lib, not the planned sample."},
        {.what = "another name",
         .fileOf = "lib",
         .planned = Planned{.version = "1.0.0", .architecture = "any"},
         .warning = "The package file lib_1.0.0_any.zentor holds lib 1.0.0 (any), not the planned sample 1.0.0 (any)."},
        {.what = "an older version",
         .fileOf = "sample",
         .fileVersion = "0.1.0",
         .planned = Planned{.version = "9.9.9", .architecture = "any"},
         .warning = "The package file sample_0.1.0_any.zentor holds sample 0.1.0 (any), not the planned sample 9.9.9 "
                    "(any)."},
        {.what = "another architecture",
         .fileOf = "sample",
         .planned = Planned{.version = "1.0.0", .architecture = "win32-release-amd64"},
         .warning = "The package file sample_1.0.0_any.zentor holds sample 1.0.0 (any), not the planned sample 1.0.0 "
                    "(win32-release-amd64)."},
    };
    // The package file is built from fileOf and fileVersion, but the request is named "sample" and
    // given the planned version and architecture.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TestPackage package = samplePackage(each.fileOf);
        package.version = each.fileVersion;
        InstallStep::InstallRequest request = prepare(package);
        request.packageName = PackageName("sample");
        request.planned = each.planned;
        InstallStep caseStep(installPath(), &registry);
        StepSignals caseEvents(caseStep);

        caseStep.install({request}, {"sample"}, {});
        EXPECT_EQ(caseEvents.log, QStringList({"error sample 2"}));
        // At the info level: the failure tells it to the user.
        EXPECT_TRUE(capture.contains(QtInfoMsg, each.warning)) << capture.texts(QtInfoMsg).join("\n").toStdString();
        // failureReason() has no final full stop, so one is appended to compare it with the logged
        // sentence.
        EXPECT_EQ(caseStep.failureReason() + ".", each.warning);
        EXPECT_TRUE(installedEntries().isEmpty());
        EXPECT_TRUE(registry.allPackageIds().empty());
        EXPECT_EQ(actionRowsInAllTables(), 0);
        caseStep.abort();
    }
}

// Whatever keeps a package out, the step says why, for the front end to
// show after "Failed to install: ", which adds the full stop: never nothing.
TEST_F(InstallStepTest, AFailedPackageSaysWhy)
{
    const struct {
        const char* what;
        std::function<void(const InstallStep::InstallRequest&)> spoil;
        std::function<QString(const InstallStep::InstallRequest&)> reason;
    } cases[] = {
        {.what = "a package file that cannot be read",
         .spoil = [](const InstallStep::InstallRequest& request) { writeFile(request.packageFilePath, "junk"); },
         .reason =
             [](const InstallStep::InstallRequest& request) {
                 // Junk in the package file gives this reason, with the reader's own error in
                 // parentheses.
                 return "its package file \"" + request.packageFilePath + "\" cannot be read (Invalid format tag)";
             }},
        {.what = "an unpacked file that is gone",
         .spoil =
             [](const InstallStep::InstallRequest& request) {
                 ASSERT_TRUE(QFile::remove(request.unpackedDir.filePath("data/InstallDirectory/lib/sample.dll")));
             },
         .reason =
             [](const InstallStep::InstallRequest& request) {
                 return "the unpacked files in \"" + request.unpackedDir.absolutePath()
                        + "\" are not those of its package file";
             }},
        {.what = "a registry that refuses the package",
         .spoil =
             [this](const InstallStep::InstallRequest&) {
                 // The same refusing trigger as in the failure suite, this time to check the
                 // reason text.
                 db.exec("create trigger refuse before insert on packages begin select raise(abort, 'refused'); end");
             },
         .reason = [](const InstallStep::InstallRequest&) {
             return QStringLiteral("the registry could not record it (Failed to register package sample)");
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const InstallStep::InstallRequest request = prepare(samplePackage());
        each.spoil(request);
        InstallStep caseStep(installPath(), &registry);
        StepSignals caseEvents(caseStep);

        caseStep.install({request}, {"sample"}, {});
        EXPECT_EQ(caseEvents.log, QStringList({"error sample 2"}));
        EXPECT_EQ(caseStep.failureReason(), each.reason(request));
        EXPECT_TRUE(installedEntries().isEmpty());
        // Aborting before the next case frees the paths for it.
        caseStep.abort();
    }
}

// The same version may be spelt with other build identifiers.
TEST_F(InstallStepTest, APackageFileAsPlannedIsInstalled)
{
    // A planned "1.0.0+build.7" still matches a file of "1.0.0", as the comment above the test
    // says.
    for (const QString plannedVersion : {"1.0.0", "1.0.0+build.7"}) {
        SCOPED_TRACE(plannedVersion.toStdString());
        InstallStep::InstallRequest request = prepare(samplePackage());
        request.planned = InstallStep::PlannedPackage{.version = plannedVersion, .architecture = "any"};
        InstallStep caseStep(installPath(), &registry);
        caseStep.install({request}, {"sample"}, {});
        ASSERT_TRUE(test::waitUntil([&] { return !caseStep.isWorking(); }));
        EXPECT_EQ(registry.findPackageIds("sample", registry::PackageFilter::Installed).size(), 1u);
        caseStep.abort();
        ASSERT_TRUE(test::waitUntil([&] { return registry.allPackageIds().empty(); }));
    }
}

TEST_F(InstallStepTest, DeviceMetadataFileIsReplacedAndComesBackOnAbort)
{
    // A file already in the device store is replaced by the package's own and comes back on abort.
    writeFile(devicesPath("vendor/device.xml"), "another package's");
    TestPackage package = samplePackage();
    package.dataFiles.insert("WindowsDevicesMetadata/vendor/device.xml", "ours");
    step.install({prepare(package)}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(readFile(devicesPath("vendor/device.xml")), "ours");
    EXPECT_TRUE(recordedFiles("sample").contains("WindowsDevicesMetadata/vendor/device.xml"));

    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    EXPECT_EQ(readFile(devicesPath("vendor/device.xml")), "another package's");
    EXPECT_TRUE(installedEntries().isEmpty());
}

// Two packages replace the same file in turn. Abort must bring back the first content, with no
// leftover entries in the store.
TEST_F(InstallStepTest, DeviceMetadataFileReplacedByTwoPackagesComesBackOnAbort)
{
    writeFile(devicesPath("vendor/device.xml"), "another package's");
    TestPackage first = samplePackage("a");
    first.dataFiles.insert("WindowsDevicesMetadata/vendor/device.xml", "a's");
    TestPackage second = samplePackage("b");
    second.dataFiles.insert("WindowsDevicesMetadata/vendor/device.xml", "b's");
    step.install({prepare(first), prepare(second)}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(readFile(devicesPath("vendor/device.xml")), "b's");

    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    EXPECT_EQ(readFile(devicesPath("vendor/device.xml")), "another package's");
    EXPECT_EQ(treeOf(devicesPath()), QStringList({"vendor/", "vendor/device.xml"}));
    EXPECT_TRUE(installedEntries().isEmpty());
    EXPECT_FALSE(capture.contains(QtCriticalMsg, "Rollback failed."));
}

// bin/sample.exe is taken, so the install-directory part fails. The debug path shows the device
// tree was still moved aside and then restored.
TEST_F(InstallStepTest, FailedInstallDirectoryTreeStillMovesAndRestoresTheDeviceTree)
{
    writeFile(devicesPath("device.xml"), "another package's");
    writeFile(installPath("bin/sample.exe"), "theirs");
    TestPackage package = samplePackage();
    package.dataFiles.insert("WindowsDevicesMetadata/device.xml", "ours");
    step.install({prepare(package)}, {}, {});
    EXPECT_EQ(events.log, QStringList({"error sample 2"}));
    // The device tree was moved after the failure, and put back.
    EXPECT_FALSE(capture.texts(QtDebugMsg).filter("replaced/sample/WindowsDevicesMetadata/device.xml").isEmpty());
    EXPECT_EQ(readFile(devicesPath("device.xml")), "another package's");
    EXPECT_EQ(readFile(installPath("bin/sample.exe")), "theirs");
    step.abort();
}

// The links of a version the package replaces: the package's link at the
// path of one of them takes its place, the others go; a failed package and
// an abort put them all back as they were.
TEST_F(InstallStepTest, ReplacesTheLinksItIsHandedAndPutsThemBackWhenUndone)
{
    // Creates three old links and hands them over with the targets they are expected to have.
    // "changed" leads elsewhere than its handed-over target, so it must be left alone.
    const auto handOverOldLinks = [this](InstallStep& receiver) {
        ASSERT_TRUE(platform::createSymbolicLink("old-1", installPath("zentor")));
        ASSERT_TRUE(platform::createSymbolicLink("old-1/tool", installPath("tool")));
        ASSERT_TRUE(platform::createSymbolicLink("elsewhere", installPath("changed")));
        receiver.replaceLinks("sample", {{installPath("zentor"), "old-1"},
                                         {installPath("tool"), "old-1/tool"},
                                         {installPath("changed"), "old-1/changed"}});
    };
    const QStringList oldLinks{"changed -> elsewhere", "tool -> old-1/tool", "zentor -> old-1"};
    TestPackage package{.dataFiles = {{"InstallDirectory/new-2/program", "2"}},
                        .symlinks = {{"data/InstallDirectory/zentor", "new-2"}}};

    handOverOldLinks(step);
    step.install({prepare(package)}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    // A link that no longer is as it was handed over is not the old version's.
    EXPECT_EQ(installedEntries(), (QStringList{"changed -> elsewhere", "new-2/program", "zentor -> new-2"}));
    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    EXPECT_EQ(installedEntries(), oldLinks);

    // The package fails after its link took the old one's place: the folder
    // of its next link is a file.
    ASSERT_TRUE(platform::removeTree(installPath()));
    ASSERT_TRUE(QDir().mkpath(installPath()));
    InstallStep failing(installPath(), &registry);
    StepSignals failingEvents(failing);
    handOverOldLinks(failing);
    TestPackage failingPackage = package;
    failingPackage.symlinks.insert("data/InstallDirectory/zz/next", "new-2");
    // A file named "zz" stops the folder for zz/next from being created, after zentor's link has
    // already replaced the old one.
    writeFile(installPath("zz"), "theirs");
    failing.install({prepare(failingPackage)}, {}, {});
    EXPECT_EQ(failingEvents.log, QStringList{"error sample 2"});
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to create directory"));
    // The old links are back, and the file that caused the failure stays.
    EXPECT_EQ(installedEntries(), QStringList(oldLinks) << "zz");
    EXPECT_TRUE(registry.allPackageIds().empty());
    failing.abort();
}

TEST_F(InstallStepTest, SecondOfThreeFailsThenAbortUndoesTheFirst)
{
    // b's exe is already there, so b fails. c is never attempted after that.
    writeFile(installPath("bin/b.exe"), "theirs");
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b")), prepare(samplePackage("c"))}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.size() == 2; }));
    // Lets any further queued work run, to show nothing follows the error.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.log, QStringList({"installed a", "error b 2"}));
    EXPECT_EQ(recordedFiles("a").size(), 3);
    EXPECT_TRUE(registry.findPackageIds("c", registry::PackageFilter::Any).empty());

    step.abort();
    // With a package to undo, rolledBack comes from the event loop, not within abort().
    EXPECT_EQ(events.log.size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return events.log.size() == 3; }));
    EXPECT_EQ(events.log.last(), "rolledBack");
    EXPECT_EQ(installedEntries(), QStringList({"bin/b.exe"}));
    EXPECT_TRUE(registry.findPackageIds("a", registry::PackageFilter::Any).empty());
    EXPECT_EQ(actionRowsInAllTables(), 0);
    QCoreApplication::processEvents();
    // A second pass of the event loop brings no second rolledBack.
    EXPECT_EQ(events.log.count("rolledBack"), 1);
}

TEST_F(InstallStepTest, AbortFromAnInstalledReceiverStopsAndUndoesEverything)
{
    // The step is the connection's context object. Aborting inside the first installed signal must
    // stop b from starting.
    QObject::connect(&step, &InstallStep::installed, &step, [&] { step.abort(); });
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b"))}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events.log, QStringList({"installed a", "rolledBack"}));
    EXPECT_TRUE(installedEntries().isEmpty());
    EXPECT_TRUE(registry.findPackageIds("a", registry::PackageFilter::Any).empty());
}

TEST_F(InstallStepTest, AbortAfterFinishedUndoesEveryPackageOldestFirst)
{
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b"))}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    // Two debug lines, one per package, and a's comes first.
    const QStringList rolling = capture.texts(QtDebugMsg).filter("Rolling package");
    ASSERT_EQ(rolling.size(), 2);
    EXPECT_TRUE(rolling[0].contains("\"a\""));
    EXPECT_TRUE(installedEntries().isEmpty());
    // Undoing moves a's exe back into its unpacked data folder below download/zentor-unpacked.
    EXPECT_EQ(treeOf(tempPath("download/zentor-unpacked/a_1.0.0_any.zentor/data")).filter(".exe"),
              QStringList({"InstallDirectory/bin/a.exe"}));
}

// The registry and the disk stay in agreement: a package the registry keeps
// keeps its files.
TEST_F(InstallStepTest, UndoingWhileTheRegistryKeepsThePackageSaysSoAndKeepsItsFiles)
{
    step.install({prepare(samplePackage("a"))}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    const QStringList installedFiles = installedEntries();
    // Deleting from packages is refused, so undoing a cannot unregister it.
    db.exec("create trigger refuse before delete on packages begin select raise(abort, 'refused'); end");
    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to unregister \"a\""));
    // The files stay because the registry still holds the package. The installation journal is
    // left empty either way.
    EXPECT_EQ(installedEntries(), installedFiles);
    EXPECT_EQ(registry.findPackageIds("a", registry::PackageFilter::Installed).size(), 1u);
    EXPECT_EQ(db.count("installation_journal"), 0);
}

// What keeps the second of two packages from being undone.
enum class Obstacle {
    // The registry refuses to let it go.
    RegistryKeepsIt,
    // Something stands where one of its files goes back to.
    FileInTheWay,
};

struct UndoingObstacleCase {
    const char* name;
    Obstacle obstacle;
    QString critical;
};

void PrintTo(const UndoingObstacleCase& test, std::ostream* out)
{
    *out << test.name;
}

class InstallUndoingObstacle : public InstallStepTest, public ::testing::WithParamInterface<UndoingObstacleCase> {};

// The packages are undone together or not at all: when one of them stays
// installed, the others stay with their files too, since it may need them.
TEST_P(InstallUndoingObstacle, KeepsEveryPackageInstalled)
{
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b"))}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    const QStringList installedFiles = installedEntries();
    // Only b is kept by the registry, or something already occupies the unpacked path b's exe
    // would move back to.
    if (GetParam().obstacle == Obstacle::RegistryKeepsIt)
        db.exec("create trigger refuse before delete on packages when old.name = 'b' "
                "begin select raise(abort, 'refused'); end");
    else
        writeFile(tempPath("download/zentor-unpacked/b_1.0.0_any.zentor/data/InstallDirectory/bin/b.exe"), "in the way");
    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, GetParam().critical));
    // a could have been undone alone, but the test expects it kept with its files as well.
    EXPECT_EQ(installedEntries(), installedFiles);
    EXPECT_EQ(registry.findPackageIds("a", registry::PackageFilter::Installed).size(), 1u);
    EXPECT_EQ(registry.findPackageIds("b", registry::PackageFilter::Installed).size(), 1u);
    EXPECT_EQ(db.count("installation_journal"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, InstallUndoingObstacle,
    ::testing::Values(UndoingObstacleCase{.name = "RegistryKeepsIt",
                                          .obstacle = Obstacle::RegistryKeepsIt,
                                          .critical = "Failed to unregister \"b\""},
                      UndoingObstacleCase{.name = "FileInTheWay",
                                          .obstacle = Obstacle::FileInTheWay,
                                          .critical = "Failed to take \"b\" back"}),
    test::caseName);

TEST_F(InstallStepTest, UndoingTakesAwayTheFoldersItMadeAndKeepsThoseThatWereThere)
{
    // bin exists before the install, so undoing must keep it and remove only what was made:
    // current, lib and the files.
    ASSERT_TRUE(QDir().mkpath(installPath("bin")));
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b"))}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(treeOf(installPath()), QStringList({"bin/", "bin/a.exe", "bin/b.exe", "current/", "current/a -> ../bin/a.exe",
                                                  "current/b -> ../bin/b.exe", "lib/", "lib/a.dll", "lib/b.dll"}));

    step.abort();
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("rolledBack"); }));
    EXPECT_EQ(treeOf(installPath()), QStringList({"bin/"}));
}

TEST_F(InstallStepTest, AFailedPackageTakesAwayTheFoldersItMade)
{
    const TestPackage deep{.name = "deep",
                           .dataFiles = {{"InstallDirectory/a/b/c/file.txt", "x"}, {"InstallDirectory/a/taken", "y"}}};
    // a/taken already exists, so the package fails after creating a/b/c. a stays because it was
    // there before.
    writeFile(installPath("a/taken"), "theirs");
    step.install({prepare(deep)}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.size() == 1; }));
    EXPECT_EQ(events.log, QStringList({"error deep 2"}));
    EXPECT_EQ(treeOf(installPath()), QStringList({"a/", "a/taken"}));
    step.abort();
}

TEST_F(InstallStepTest, AbortTwiceOrInstallAfterAbortIsRefused)
{
    // With nothing installed, abort emits rolledBack immediately.
    step.abort();
    EXPECT_EQ(events.log, QStringList({"rolledBack"}));
    step.abort();
    step.install({prepare(samplePackage())}, {}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(events.log, QStringList({"rolledBack"}));
    // Both the second abort and the install after abort are refused with the same warning. Neither
    // emits anything.
    EXPECT_EQ(capture.texts(QtWarningMsg).filter("Already aborted.").size(), 2);
    EXPECT_TRUE(installedEntries().isEmpty());
}

TEST_F(InstallStepTest, InstallWhileWorkingIsRefused)
{
    step.install({prepare(samplePackage("a")), prepare(samplePackage("b"))}, {}, {});
    // Arrives while a and b are still being installed, so c is refused and never installed.
    step.install({prepare(samplePackage("c"))}, {}, {});
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Already working."));
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(events.log, QStringList({"installed a", "installed b", "finished"}));
}

TEST_F(InstallStepTest, PackageWithoutDataStillGetsItsRecordLinksAndActions)
{
    // No data folder at all. The link leads to its own folder ".", and all three actions are still
    // recorded.
    const TestPackage package{
        .name = "nodata", .symlinks = {{"data/InstallDirectory/tools/self", "."}}, .actionsJson = threeActions};
    step.install({prepare(package)}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(recordedFiles("nodata"), QStringList({"InstallDirectory/tools/self (link)"}));
    EXPECT_EQ(actionRowCount("nodata"), 3);
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Data dir does not exist:"));
    const auto record = registry.loadInstalledPackage(registry.findPackageIds("nodata", registry::PackageFilter::Installed).at(0));
    // Without data the size is 0.
    EXPECT_EQ(record->installedSize, 0);
}

TEST_F(InstallStepTest, FilesDirectlyInDataAndHiddenKeyFoldersAreIgnored)
{
    const InstallStep::InstallRequest request = prepare(samplePackage());
    // A file directly in data, and a key folder starting with a dot, are both skipped without a
    // "Bad dirid" message.
    writeFile(request.unpackedDir.absoluteFilePath("data/stray.txt"), "x");
    writeFile(request.unpackedDir.absoluteFilePath("data/.hidden/x"), "x");
    step.install({request}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains("finished"); }));
    EXPECT_EQ(recordedFiles("sample").size(), 3);
    EXPECT_FALSE(capture.contains("Bad dirid"));
}

using InstallStepDeathTest = InstallStepTest;

// The failed step still counts as working until abort. Destroying it ends the process with this
// message.
TEST_F(InstallStepDeathTest, DestroyingAFailedStepBeforeAbortEndsTheProcess)
{
    EXPECT_DEATH(
        {
            writeFile(installPath("lib/sample.dll"), "theirs");
            auto failing = std::make_unique<InstallStep>(installPath(), &registry);
            failing->install({prepare(samplePackage())}, {}, {});
            failing.reset();
        },
        "Destroyed while working.");
}

} // namespace
} // namespace zentor::step

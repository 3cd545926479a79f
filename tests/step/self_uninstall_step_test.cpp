/*
 * Tests the step that removes the older of two registered zentor versions and hands over the
 * remaining version's recorded links. Each fixture gets a scratch registry, a scoped system root
 * and a temporary install directory, and table cases call startAfresh() so that the registrations,
 * scheduled tasks and folders of one row do not leak into the next. uninstallOldVersion() builds a
 * fresh step for each call and returns the single finished value, while the old folder's removal
 * is checked as a task in the simulated task store rather than on disk. MessageCapture checks the
 * warnings and debug lines that explain each outcome.
 */
#include "message_capture.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "scoped_environment.h"
#include "scratch_registry.h"
#include "step/self_uninstall_step.h"
#include "winsim/task_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor;
namespace task_store = winsim::task_store;

namespace {

class SelfUninstallTest : public ::testing::Test {
protected:
    // scratch is declared before registry, so it is constructed in time for create().
    SelfUninstallTest() : registry(scratch.create()) {}

    QString installDir() const { return installRoot.path(); }

    // Removes what earlier cases of a table left: versions, folders and tasks.
    void startAfresh()
    {
        // The Any filter deletes registrations in every state, not only installed ones.
        for (const int id : registry.findPackageIds("zentor", registry::PackageFilter::Any))
            registry.deletePackage(id);
        for (const QString& name : task_store::names())
            task_store::remove(name);
        QDir(installDir()).removeRecursively();
        // Recreated empty because rows add their version folders under it.
        QDir().mkpath(installDir());
    }

    // Returns the new id, or 0 after a failed expectation when registration fails.
    int installSelf(const QString& version, std::vector<registry::InstalledFile> files = {})
    {
        registry::InstalledPackage package = zentor::testing::sampleInstalledPackage("zentor", version);
        package.files = std::move(files);
        const auto id = registry.registerInstalledPackage(package);
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    // Compared below with lists written in registration order.
    QStringList installedVersions() const
    {
        QStringList versions;
        for (const int id : registry.findPackageIds("zentor", registry::PackageFilter::Installed))
            versions.append(registry.loadInstalledPackage(id)->properties.version);
        return versions;
    }

    // The finished values of one uninstallOldVersion, emitted before it returned.
    QVariantList uninstallOldVersion(const QString& installedVersion)
    {
        step::SelfUninstallStep step(installDir(), &registry);
        QSignalSpy finished(&step, &step::SelfUninstallStep::finished);
        step.uninstallOldVersion(installedVersion);
        EXPECT_EQ(finished.size(), 1);
        // value(0) gives an empty list if nothing was emitted, after the size expectation has
        // already failed.
        return finished.value(0);
    }

    ScopedSystemRoot systemRoot;
    zentor::testing::ScratchRegistry scratch;
    registry::PackageRegistry registry;
    QTemporaryDir installRoot;
};

} // namespace

TEST_F(SelfUninstallTest, TheOlderVersionByPrecedenceGoesAndOnlyItsOwnFolderIsScheduled)
{
    // Versions are ranked by semantic-version precedence, not by registration or string order:
    // 0.10.0 outranks 0.9.0 and 1.2.3 outranks 1.2.3-rc.1, in either order. Build metadata does
    // not count, so with 1.0.0+a and 1.0.0+b the one passed as remaining stays. With two equal
    // versions one registration still goes, but nothing is scheduled, since the old folder is also
    // the remaining one's.
    const struct {
        QStringList versions; // in registration (id) order
        QString remaining;
        bool folderExists;
        QString scheduledFolder; // empty: nothing scheduled
        QString warning;
    } cases[] = {
        {.versions = {"0.9.0", "0.10.0"}, .remaining = "0.10.0", .folderExists = true,
         .scheduledFolder = "zentor-0.9.0", .warning = ""},
        {.versions = {"0.10.0", "0.9.0"}, .remaining = "0.10.0", .folderExists = true,
         .scheduledFolder = "zentor-0.9.0", .warning = ""},
        {.versions = {"1.2.3-rc.1", "1.2.3"}, .remaining = "1.2.3", .folderExists = true,
         .scheduledFolder = "zentor-1.2.3-rc.1", .warning = ""},
        {.versions = {"1.2.3", "1.2.3-rc.1"}, .remaining = "1.2.3", .folderExists = true,
         .scheduledFolder = "zentor-1.2.3-rc.1", .warning = ""},
        {.versions = {"1.0.0+a", "1.0.0+b"}, .remaining = "1.0.0+a", .folderExists = true,
         .scheduledFolder = "zentor-1.0.0+b", .warning = ""},
        {.versions = {"1.0.0", "1.0.0"}, .remaining = "1.0.0", .folderExists = true, .scheduledFolder = "",
         .warning = "The old 'zentor' folder is the remaining version's"},
        {.versions = {"0.9.0", "0.10.0"}, .remaining = "0.10.0", .folderExists = false, .scheduledFolder = "",
         .warning = "The old 'zentor' folder does not exist"},
    };
    for (const auto& test : cases) {
        const std::string label = test.versions.join(" then ").toStdString();
        startAfresh();
        for (const QString& version : test.versions) {
            installSelf(version);
            if (test.folderExists)
                QDir(installDir()).mkpath("zentor-" + version);
        }
        MessageCapture capture;

        // Every row reports true, including those that schedule no removal.
        EXPECT_EQ(uninstallOldVersion(test.remaining), QVariantList{true}) << label;

        EXPECT_EQ(installedVersions(), QStringList{test.remaining}) << label;
        const QStringList tasks = task_store::names();
        if (test.scheduledFolder.isEmpty()) {
            EXPECT_TRUE(tasks.isEmpty()) << label;
            EXPECT_TRUE(capture.contains(QtWarningMsg, test.warning)) << label;
            continue;
        }
        ASSERT_EQ(tasks.size(), 1) << label;
        const std::optional<winsim::ScheduledTask> task = task_store::load(tasks.front());
        ASSERT_TRUE(task) << label;
        const QString folder = QDir(installDir()).absoluteFilePath(test.scheduledFolder);
        // The task runs cmd arguments that remove the old folder, by absolute path, quietly and
        // recursively, triggered on registration after the ISO 8601 delay PT10S, ten seconds.
        EXPECT_EQ(task->arguments, QStringLiteral(R"(/c rmdir "%1" /q /s)").arg(folder)) << label;
        EXPECT_EQ(task->triggerKind, winsim::TaskTriggerKind::Registration) << label;
        EXPECT_EQ(task->delay, "PT10S") << label;
        EXPECT_TRUE(tasks.front().startsWith("VaroZentor_DelayedTask_")) << label;
        EXPECT_TRUE(capture.contains(QtDebugMsg, "Scheduling removal of the old zentor folder")) << label;
    }
}

TEST_F(SelfUninstallTest, RefusesWhatItCannotJudgeAndChangesNothing)
{
    // Fewer or more than two registrations, or a version that is not semantic, make the step
    // report false and leave every registration in place with no task.
    const struct {
        QStringList versions;
        QString warning;
    } cases[] = {
        {.versions = {"1.0.0"}, .warning = "Invalid number of package records in registry"},
        {.versions = {"1.0.0", "1.1.0", "1.2.0"}, .warning = "Invalid number of package records in registry"},
        {.versions = {"1.2", "1.3.0"},
         .warning = R"(Cannot tell the old 'zentor' version, not a semantic version: "1.2")"},
        {.versions = {"2.0.0", "latest"},
         .warning = R"(Cannot tell the old 'zentor' version, not a semantic version: "latest")"},
    };
    for (const auto& test : cases) {
        const std::string label = test.versions.join(" then ").toStdString();
        startAfresh();
        for (const QString& version : test.versions) {
            installSelf(version);
            QDir(installDir()).mkpath("zentor-" + version);
        }
        MessageCapture capture;

        // The last registered version is passed as the remaining one.
        EXPECT_EQ(uninstallOldVersion(test.versions.last()), QVariantList{false}) << label;
        EXPECT_EQ(installedVersions(), test.versions) << label;
        EXPECT_TRUE(task_store::names().isEmpty()) << label;
        EXPECT_TRUE(capture.contains(QtWarningMsg, test.warning)) << label;
    }
}

// The version just installed never goes, though it be the older, nor does a
// folder the remaining version's link leads to: both stay registered.
TEST_F(SelfUninstallTest, KeepsTheInstalledVersionAndWhereTheLinkLeads)
{
    const QDir root(installDir());
    const struct {
        const char* what;
        QString installed;
        QString linkTarget;
        QString warning;
    } cases[] = {
        {.what = "an older version installed",
         .installed = "0.5.0",
         .linkTarget = "zentor-0.5.0",
         .warning = R"(The 'zentor' version just installed, "0.5.0" , is not newer than "1.0.0")"},
        {.what = "the link leads to the old folder",
         .installed = "1.0.0",
         .linkTarget = "zentor-0.5.0/bin",
         .warning = "of the remaining version leads; keeping both"},
        {.what = "the link leads to a file of the old folder that is not there",
         .installed = "1.0.0",
         .linkTarget = "zentor-0.5.0/bin/zentor",
         .warning = "of the remaining version leads; keeping both"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        startAfresh();
        root.mkpath("zentor-0.5.0/bin");
        root.mkpath("zentor-1.0.0");
        // The link "zentor" in the install root has a relative target into the old or the new
        // folder, depending on the row.
        ASSERT_TRUE(QFile::link(each.linkTarget, root.filePath("zentor")));
        // The 1.0.0 registration records the "zentor" path with the same flag the hand-over test
        // below uses for links.
        installSelf("1.0.0", {{"zentor", types::DirectoryKey::InstallDirectory, true}});
        installSelf("0.5.0");
        MessageCapture capture;

        // Every row ends in false with both registrations kept; the third row shows that a target
        // which does not exist inside the old folder still counts as leading there.
        EXPECT_EQ(uninstallOldVersion(each.installed), QVariantList{false});
        EXPECT_EQ(installedVersions(), (QStringList{"1.0.0", "0.5.0"}));
        EXPECT_TRUE(task_store::names().isEmpty());
        EXPECT_TRUE(capture.contains(QtWarningMsg, each.warning)) << capture.texts(QtWarningMsg).join('\n').toStdString();
    }
}

TEST_F(SelfUninstallTest, AFailedSchedulingLeavesTheOldVersionUnregistered)
{
    installSelf("0.9.0");
    installSelf("0.10.0");
    QDir(installDir()).mkpath("zentor-0.9.0");
    QDir(systemRoot.path()).mkpath("tasks");
    // The control file under the system root names a call for the simulated task store to fail and
    // the code it fails with; the same code reappears in the warning.
    QFile control(systemRoot.path() + "/tasks/.failing-calls");
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("ITaskFolder::RegisterTaskDefinition 0x80070005\n");
    control.close();
    MessageCapture capture;

    EXPECT_EQ(uninstallOldVersion("0.10.0"), QVariantList{false});
    // The old version is already unregistered when scheduling fails, so the result is false though
    // only 0.10.0 remains.
    EXPECT_EQ(installedVersions(), QStringList{"0.10.0"});
    EXPECT_TRUE(task_store::names().isEmpty());
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Error saving the task: 0x80070005"));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to schedule deletion of the old 'zentor' directory"));
}

// The recorded links are handed over as they stand, nothing of them or of
// what they point to touched; a recorded link's place that holds something
// else is cleared, a folder only while empty.
TEST_F(SelfUninstallTest, HandsOverTheRecordedLinksAsTheyStand)
{
    const QDir root(installDir());
    root.mkpath("zentor-1.0.0/bin");
    root.mkpath("occupied/inside");
    root.mkpath("emptied");
    QFile program(root.filePath("zentor-1.0.0/bin/zentor"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    QFile plain(root.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QFile::link("zentor-1.0.0", root.filePath("current")));
    ASSERT_TRUE(QFile::link("zentor-1.0.0/bin/zentor", root.filePath("zentor")));
    // Only the flagged paths that are links on disk are handed over, current and zentor; the
    // program file recorded without the flag stays. gone is missing and warns nothing, the file
    // plain and the empty folder emptied are removed, and occupied keeps its contents and logs a
    // removal warning.
    installSelf("1.0.0", {{"zentor-1.0.0/bin/zentor", types::DirectoryKey::InstallDirectory, false},
                          {"current", types::DirectoryKey::InstallDirectory, true},
                          {"zentor", types::DirectoryKey::InstallDirectory, true},
                          {"gone", types::DirectoryKey::InstallDirectory, true},
                          {"plain", types::DirectoryKey::InstallDirectory, true},
                          {"occupied", types::DirectoryKey::InstallDirectory, true},
                          {"emptied", types::DirectoryKey::InstallDirectory, true}});
    MessageCapture capture;

    step::SelfUninstallStep step(installDir(), &registry);
    QSignalSpy handedOver(&step, &step::SelfUninstallStep::symlinksHandedOver);
    step.handOverSymlinks();

    EXPECT_EQ(handedOver, (QList<QVariantList>{{true}}));
    // Each record pairs the link's absolute path with its target text as stored, relative here,
    // not resolved.
    EXPECT_EQ(step.handedOverLinks(), (QVector<step::LinkRecord>{{root.filePath("current"), "zentor-1.0.0"},
                                                                 {root.filePath("zentor"), "zentor-1.0.0/bin/zentor"}}));
    EXPECT_TRUE(QFileInfo(root.filePath("current")).isSymLink());
    EXPECT_TRUE(QFileInfo(root.filePath("zentor")).isSymLink());
    EXPECT_TRUE(QFileInfo(root.filePath("zentor-1.0.0/bin/zentor")).isFile());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("plain")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("emptied")));
    EXPECT_TRUE(QFileInfo(root.filePath("occupied/inside")).isDir());
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to remove symlink \"" + root.filePath("occupied")));
    EXPECT_FALSE(capture.contains(QtWarningMsg, root.filePath("gone")));
}

TEST_F(SelfUninstallTest, HandsOverNoLinksWithoutExactlyOneInstalledVersion)
{
    // With zero or two installed versions nothing is handed over, the reason is kept for
    // whyNoLinksHandedOver(), and the link on disk stays.
    const QDir root(installDir());
    ASSERT_TRUE(QFile::link("elsewhere", root.filePath("current")));
    const std::vector<registry::InstalledFile> files{{"current", types::DirectoryKey::InstallDirectory, true}};
    const struct {
        int versions;
        QString why;
    } cases[] = {
        {0, "zentor is not installed in \"" + installDir() + "\": self-upgrade upgrades the installed package zentor."},
        {2, "The registry holds zentor installed more than once."},
    };
    // The rows run without startAfresh(): the first registers nothing, the second adds 1.0.0 and
    // 1.1.0, each recording the same link.
    for (const auto& [versions, why] : cases) {
        for (int n = 0; n < versions; ++n)
            installSelf(QStringLiteral("1.%1.0").arg(n), files);
        MessageCapture capture;
        step::SelfUninstallStep step(installDir(), &registry);
        QSignalSpy handedOver(&step, &step::SelfUninstallStep::symlinksHandedOver);
        step.handOverSymlinks();
        EXPECT_EQ(handedOver, (QList<QVariantList>{{false}})) << versions;
        EXPECT_EQ(step.whyNoLinksHandedOver(), why);
        EXPECT_TRUE(step.handedOverLinks().isEmpty()) << versions;
        EXPECT_TRUE(capture.contains(QtInfoMsg, "Zentor package is not in the registry")) << versions;
        EXPECT_TRUE(QFileInfo(root.filePath("current")).isSymLink()) << versions;
    }
}

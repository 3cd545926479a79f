#include "action_recorder.h"
#include "failing_reads.h"
#include "fake_input_output.h"
#include "message_capture.h"
#include "op/check_operation.h"
#include "op/installation_lock.h"
#include "step/installation_journal.h"
#include "operation_run.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "scratch_registry.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::op {
namespace {

using Call = test::FakeInputOutput::Call;
using registry::InstalledFile;
using types::DirectoryKey;

Call mode(const QString& repairMode)
{
    return {"printCommentPair", {"RepairMode", repairMode}};
}

class CheckOperationTest : public ::testing::Test {
protected:
    // An installed package whose files are given by their paths below the
    // installation directory; those in present are created.
    int installPackage(const QString& name, const QStringList& files, const QStringList& present = {})
    {
        std::vector<InstalledFile> recorded;
        for (const QString& file : files)
            recorded.push_back({file, DirectoryKey::InstallDirectory, false});
        for (const QString& file : present)
            createFile(installDir.filePath(file));
        return recorder.installPackage(name, recorded);
    }

    static void createFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // A program action of the package whose check exits with the code.
    void programCheck(int packageId, int exitCode)
    {
        registry::RunExecutableActionRow row;
        row.path = QStringLiteral("InstallDirectory/check.sh");
        row.install_args = QStringLiteral("[]");
        row.uninstall_args = QStringLiteral("[]");
        row.success_exit_codes = QStringLiteral("[0,3]");
        row.check_args = QStringLiteral(R"(["%1"])").arg(exitCode);
        recorder.record(packageId, row);
    }

    std::optional<bool> check(bool withRegistry = true)
    {
        CheckOperation operation(installDir.path(), {QUrl("https://repo.example")}, io);
        operation.setRegistry(withRegistry ? &registry : nullptr);
        return testing::runOperation(operation);
    }

    QTemporaryDir installDir;
    testing::ScratchRegistry scratch;
    registry::PackageRegistry registry{scratch.create()};
    testing::ActionRecorder recorder{registry};
    std::shared_ptr<test::FakeInputOutput> io = std::make_shared<test::FakeInputOutput>();
};

// An installation directory that an init cut short left empty is named as
// such before the answer; one that holds anything else as one that holds no
// registry.
TEST_F(CheckOperationTest, NeedsAFullRepairWithoutARegistry)
{
    const MessageCapture messages;
    EXPECT_EQ(check(false), true);
    EXPECT_EQ(io->calls(),
              (QVector<Call>{{"printWarning",
                              {"\"" + installDir.path() + "\" is empty, as an init cut short leaves it: remove it and "
                               "run init again, or run init with ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take it "
                               "as it is."}},
                             mode("Full"),
                             {"printCommentPairStringList", {"Packages"}}}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Registry is not opened."));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "exists: false"));

    io->clearCalls();
    QFile mine(installDir.filePath("mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    EXPECT_EQ(check(false), true);
    EXPECT_EQ(io->calls(),
              (QVector<Call>{{"printWarning",
                              {"\"" + installDir.path() + "\" holds no registry: it is no installation. Name the "
                               "installation with --installdir, or make one with init."}},
                             mode("Full"),
                             {"printCommentPairStringList", {"Packages"}}}));
}

TEST_F(CheckOperationTest, NeedsNoRepairWhenFilesAndActionsAreThere)
{
    EXPECT_EQ(check(), true);
    EXPECT_EQ(io->calls(), QVector<Call>{mode("None")});

    io->clearCalls();
    const int a = installPackage("A", {"a/bin/tool", "a/share/data"}, {"a/bin/tool", "a/share/data"});
    registry::DebugMessageActionRow message;
    message.text = QStringLiteral("hello");
    recorder.record(a, message);
    EXPECT_EQ(check(), true);
    EXPECT_EQ(io->calls(), QVector<Call>{mode("None")});
}

// Each package with a missing file is listed once, in registry order, and
// no action is checked then. A dangling link is missing.
TEST_F(CheckOperationTest, NeedsARegularRepairForMissingFiles)
{
    const int broken = installPackage("broken", {"b/1", "b/2", "b/3"});
    programCheck(broken, 1);
    installPackage("whole", {"w/1"}, {"w/1"});
    const int linked = installPackage("linked", {"l/link"});
    ASSERT_TRUE(QDir().mkpath(installDir.filePath("l")));
    ASSERT_TRUE(QFile::link(installDir.filePath("l/gone"), installDir.filePath("l/link")));
    programCheck(linked, 1);

    const MessageCapture messages;
    EXPECT_EQ(check(), true);
    EXPECT_EQ(io->calls(), (QVector<Call>{mode("Regular"), {"printCommentPairStringList", {"Packages", "broken", "linked"}}}));
    EXPECT_FALSE(messages.contains("Checking"));
}

// What a run cut short left is undone first, and said; what cannot be is
// repair work for the packages concerned.
TEST_F(CheckOperationTest, RecoversAnInterruptedRunOrNeedsARegularRepairForIt)
{
    createFile(installDir.filePath("in/a/file"));
    step::InstallationJournal journal(registry, installDir.path());
    ASSERT_TRUE(journal.record("a", {.moves = {{installDir.filePath("in"), installDir.filePath("staging"), {"a/file"}}}}));
    ASSERT_TRUE(QDir().mkpath(installDir.filePath("staging/a")));
    ASSERT_TRUE(QFile::rename(installDir.filePath("in/a/file"), installDir.filePath("staging/a/file")));
    EXPECT_EQ(check(), true);
    EXPECT_EQ(io->calls(), (QVector<Call>{{"printWarning", {"Interrupted run undone: a."}}, mode("None")}));
    EXPECT_TRUE(QFileInfo::exists(installDir.filePath("in/a/file")));

    io->clearCalls();
    ASSERT_TRUE(registry.addJournalEntry({.format = step::changeRecordFormat + 1, .package_name = "b", .content = ""}));
    EXPECT_EQ(check(), true);
    ASSERT_EQ(io->calls().size(), 3);
    EXPECT_EQ(io->calls()[1], mode("Regular"));
    EXPECT_EQ(io->calls()[2], (Call{"printCommentPairStringList", {"Packages", "b"}}));
}

// A registry read that stops part way is no answer: the files of the
// packages after the failure would count as present, and nothing would need
// repair.
TEST_F(CheckOperationTest, NeedsAFullRepairWhenTheRegistryCannotBeReadToTheEnd)
{
    installPackage("whole", {"w/1"}, {"w/1"});
    installPackage("broken", {"b/1", "b/2"});
    testing::failReadingRows(scratch.raw(), "files", "subpath", "b/1");
    const MessageCapture messages;
    EXPECT_EQ(check(), true);
    EXPECT_EQ(io->calls(), (QVector<Call>{mode("Full"), {"printCommentPairStringList", {"Packages"}}}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Registry could not be read:"));
}

// Another run holds the installation: nothing is looked at.
TEST_F(CheckOperationTest, FailsWhileAnotherRunHoldsTheInstallation)
{
    const auto held = InstallationLock::acquire(installDir.path(), nullptr);
    ASSERT_TRUE(held);
    EXPECT_EQ(check(), false);
    EXPECT_EQ(io->calls(), (QVector<Call>{{"printWarning", {"Another run of the package manager is using \"" +
                                                            installDir.path() + "\", aborting."}}}));
}

// A file whose root directory cannot be found counts as missing; it is never
// looked for relative to the current directory.
TEST_F(CheckOperationTest, CountsAFileOfAnUnreachableRootAsMissing)
{
    const ScopedSystemRoot root;
    createFile(root.path() + "/DeviceMetadataStore");
    QTemporaryDir workingDirectory;
    createFile(workingDirectory.filePath("device.xml"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workingDirectory.path());

    recorder.installPackage("device", {{"device.xml", DirectoryKey::WindowsDevicesMetadata, false}});
    const std::optional<bool> result = check();
    QDir::setCurrent(previous);
    EXPECT_EQ(result, true);
    EXPECT_EQ(io->calls(), (QVector<Call>{mode("Regular"), {"printCommentPairStringList", {"Packages", "device"}}}));
}

// Packages with actions no longer in effect, each once, in no fixed order.
TEST_F(CheckOperationTest, NeedsALightRepairForInvalidActions)
{
    QFile script(installDir.filePath("check.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit \"$1\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    const int a = installPackage("A", {});
    programCheck(a, 3);
    programCheck(a, 1);
    const int b = installPackage("B", {});
    programCheck(b, 0);
    const int c = installPackage("C", {});
    registry::WinDriverActionRow driver;
    driver.inf = QStringLiteral("InstallDirectory/c.inf");
    recorder.record(c, driver);

    const MessageCapture messages;
    EXPECT_EQ(check(), true);
    ASSERT_EQ(io->calls().size(), 2);
    EXPECT_EQ(io->calls()[0], mode("Light"));
    const QStringList listed = io->calls()[1].arguments;
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.front(), "Packages");
    EXPECT_EQ(QSet<QString>(listed.begin() + 1, listed.end()), (QSet<QString>{"A", "C"}));
    EXPECT_EQ(listed.size(), 3);
    EXPECT_TRUE(messages.contains(QtInfoMsg, "Package A has invalid result of action"));
}

// A package name that is registered twice makes the check impossible.
TEST_F(CheckOperationTest, NeedsAFullRepairWhenTheActionsCannotBeChecked)
{
    installPackage("twice", {});
    installPackage("twice", {});
    const MessageCapture messages;
    EXPECT_EQ(check(), true);
    EXPECT_EQ(io->calls(), (QVector<Call>{mode("Full"), {"printCommentPairStringList", {"Packages"}}}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Failed to check action results for validity."));
}

} // namespace
} // namespace zentor::op

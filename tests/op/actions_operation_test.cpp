#include "action_recorder.h"
#include "fake_input_output.h"
#include "message_capture.h"
#include "op/actions_operation.h"
#include "operation_run.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "scratch_registry.h"

#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace zentor::op {
namespace {

using Call = test::FakeInputOutput::Call;

QVector<PackageName> names(const QStringList& texts)
{
    QVector<PackageName> packages;
    for (const QString& text : texts)
        packages.append(PackageName(text));
    return packages;
}

// Installed packages whose actions are programs that write what they were
// given into a log in the installation directory.
class ActionsOperationTest : public ::testing::Test {
protected:
    ActionsOperationTest()
    {
        QFile script(installDir.filePath("tool"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$*\" >> \"$0.log\"\nexit \"$2\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A package with one program action that logs "<name> install|uninstall"
    // and exits with the given codes.
    void installPackage(const QString& name, int installCode = 0, int uninstallCode = 0)
    {
        const int id = recorder.installPackage(name);
        registry::RunExecutableActionRow row;
        row.path = QStringLiteral("InstallDirectory/tool");
        row.install_args = QStringLiteral(R"(["%1 install","%2"])").arg(name).arg(installCode);
        row.uninstall_args = QStringLiteral(R"(["%1 uninstall","%2"])").arg(name).arg(uninstallCode);
        row.success_exit_codes = QStringLiteral("[0]");
        row.check_args = QStringLiteral("[]");
        recorder.record(id, row);
    }

    QStringList programLog() const
    {
        QFile log(installDir.filePath("tool.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<ActionsOperation> makeOperation(bool withRegistry = true)
    {
        auto operation = std::make_unique<ActionsOperation>(installDir.path(), io);
        operation->setRegistry(withRegistry ? &registry : nullptr);
        return operation;
    }

    QTemporaryDir installDir;
    testing::ScratchRegistry scratch;
    registry::PackageRegistry registry{scratch.create()};
    testing::ActionRecorder recorder{registry};
    std::shared_ptr<test::FakeInputOutput> io = std::make_shared<test::FakeInputOutput>();
};

TEST_F(ActionsOperationTest, FailsWithoutARegistry)
{
    const auto operation = makeOperation(false);
    operation->addInstallActionPackages(names({"A"}));
    EXPECT_EQ(testing::runOperation(*operation), false);
    EXPECT_EQ(io->calls(),
              (QVector<Call>{{"printWarning", {"Registry is not available"}},
                             {"printWarning",
                              {"\"" + installDir.path() + "\" holds no registry: it is no installation. Name the "
                               "installation with --installdir, or make one with init."}}}));
}

// Uninstall runs come first, then install runs, each package alone and in
// the order given; a failing package is reported and the next one runs.
TEST_F(ActionsOperationTest, RunsEveryPackageInTurnAndAlwaysSucceeds)
{
    installPackage("A", 1, 0);
    installPackage("B", 0, 2);
    const auto operation = makeOperation();
    operation->addInstallActionPackages(names({"A", "B"}));
    operation->addUninstallActionPackages(names({"B", "unknown"}));

    EXPECT_EQ(testing::runOperation(*operation), true);
    EXPECT_EQ(programLog(), (QStringList{"B uninstall 2", "A install 1", "B install 0"}));
    EXPECT_EQ(io->calls(), (QVector<Call>{
                               {"printCommentPair", {"Starting uninstall-actions for", "B"}},
                               {"printWarning", {"Errors while running actions for B"}},
                               {"printCommentPair", {"Starting uninstall-actions for", "unknown"}},
                               {"printWarning", {"Errors while running actions for unknown: it is not installed."}},
                               {"printCommentPair", {"Starting install-actions for", "A"}},
                               {"printWarning", {"Errors while running actions for A"}},
                               {"printCommentPair", {"Starting install-actions for", "B"}},
                               {"printComment", {"Finished actions for B"}},
                               {"printComment", {"Done"}},
                           }));
}

TEST_F(ActionsOperationTest, AppliesTheFilters)
{
    installPackage("A");
    installPackage("B");
    const auto operation = makeOperation();
    operation->addInstallActionPackages(names({"A", "B"}));
    operation->setRunOnlyActions(act::ActionSpec{{}, {"A", "B"}, {}});
    operation->setSkipActions(act::ActionSpec{{}, {}, {{"B", {"run-executable"}}}});
    EXPECT_EQ(testing::runOperation(*operation), true);
    EXPECT_EQ(programLog(), QStringList{"A install 0"});
    EXPECT_EQ(io->operations(), (QStringList{"printCommentPair", "printComment", "printCommentPair", "printComment",
                                             "printComment"}));
}

TEST_F(ActionsOperationTest, FinishesAtOnceWithNothingToRun)
{
    const auto operation = makeOperation();
    EXPECT_EQ(testing::runOperation(*operation), true);
    EXPECT_EQ(io->calls(), (QVector<Call>{{"printComment", {"Done"}}}));
}

// Packages without actions finish inside the call that starts them, so the
// whole run happens inside exec. A long list of them must not nest one call
// per package: on a thread with a small stack that would overflow it.
TEST(ActionsOperation, WorksThroughManyPackagesWithoutActionsOnASmallStack)
{
    std::optional<bool> result;
    QVector<Call> calls;
    QStringList packages;
    // Held by the thread while it runs: what it leaves behind is read here
    // only after it let go (QThread's own wait is invisible to a thread checker).
    std::mutex handOver;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        const std::lock_guard running(handOver);
        // Everything on this thread: the registry's connection belongs to it.
        const testing::ScratchRegistry scratch;
        registry::PackageRegistry registry = scratch.create();
        // Only the records that the run looks packages up by, in one transaction.
        auto transaction = registry.beginTransaction();
        for (int index = 0; index < 2000; ++index) {
            packages.append(QStringLiteral("pkg-%1").arg(index));
            registry.registerPackage(testing::sampleProperties(packages.last()), "installed");
        }
        transaction.commit();

        const auto io = std::make_shared<test::FakeInputOutput>();
        ActionsOperation operation(scratch.directory(), io);
        operation.setRegistry(&registry);
        operation.addInstallActionPackages(names(packages));
        QObject::connect(&operation, &Operation::finished, [&](bool successful) { result = successful; });
        operation.exec();
        calls = io->calls();
    }));
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    const std::lock_guard finished(handOver);

    EXPECT_EQ(result, true);
    EXPECT_EQ(calls.size(), 2 * packages.size() + 1);
    EXPECT_EQ(calls.value(2 * packages.size()), (Call{"printComment", {"Done"}}));
}

} // namespace
} // namespace zentor::op

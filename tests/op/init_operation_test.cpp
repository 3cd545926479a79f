#include "fake_input_output.h"
#include "message_capture.h"
#include "op/init_operation.h"
#include "operation_run.h"
#include "registry_fill.h"
#include "qt_printers.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zentor::op {
namespace {

// The switch is read once per process, so every test of this program runs
// with it; whether the process counts as elevated is chosen per test. An
// empty directory may be reused, so that one that is not restricted yet
// (a new one is: init makes it 0755) can show a restriction. The package
// operations' tests set the same value.
[[maybe_unused]] const bool keepRightsForThisProcess = [] {
    qputenv("ZENTOR_RELAX_INSTALLDIR_CHECKS", "keep-rights,reuse-empty");
    return true;
}();

using Call = test::FakeInputOutput::Call;

class InitWithKeepRights : public ::testing::Test {
protected:
    InitWithKeepRights()
    {
        // Rights that a restriction would copy.
        EXPECT_TRUE(QDir().mkpath(programFiles()));
        EXPECT_TRUE(QFile::setPermissions(programFiles(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString programFiles() const { return systemRoot.path() + "/ProgramFiles"; }

    // Runs init and gives whether it succeeded.
    bool init(const QString& directory)
    {
        InitOperation operation(directory, "", io);
        QSignalSpy finished(&operation, &Operation::finished);
        operation.exec();
        EXPECT_EQ(finished.size(), 1);
        return !finished.isEmpty() && finished.front().front().toBool();
    }

    ScopedSystemRoot systemRoot;
    QTemporaryDir scratch;
    std::shared_ptr<test::FakeInputOutput> io = std::make_shared<test::FakeInputOutput>();
};

TEST_F(InitWithKeepRights, AnUnelevatedRunLeavesTheRightsAsTheyAre)
{
    const ScopedElevation unelevated(false);
    const QString directory = scratch.filePath("install");
    const MessageCapture messages;

    EXPECT_TRUE(init(directory));
    EXPECT_EQ(io->calls(),
              (QVector<Call>{{"printWarning", {"Initializing as unelevated process: not modified directory access rights."}},
                             {"printComment", {"Initialized install dir."}},
                             {"printComment", {"Registry created."}}}));
    EXPECT_NE(QFileInfo(directory).permissions(), QFileInfo(programFiles()).permissions());
    EXPECT_TRUE(messages.contains(QtInfoMsg, "Non-standard path used for init operation: \"" + directory + "\""));
}

TEST_F(InitWithKeepRights, AnElevatedRunStillRestrictsTheDirectory)
{
    const ScopedElevation elevated(true);
    // Under Program Files: the path is a standard one. Its owner may not
    // write it: it is not restricted.
    const QString directory = programFiles() + "/Hemlund";
    ASSERT_TRUE(QDir().mkpath(directory));
    ASSERT_EQ(::chmod(QFile::encodeName(directory).constData(), 0555), 0);
    const MessageCapture messages;

    EXPECT_TRUE(init(directory));
    EXPECT_EQ(io->operations(), (QStringList{"printComment", "printComment"}));
    EXPECT_EQ(QFileInfo(directory).permissions(), QFileInfo(programFiles()).permissions());
    EXPECT_FALSE(messages.contains("Non-standard path"));
}

// Init's registry is made only where none stands: one that came there after
// init looked stays whole, and init says so.
TEST(InitsRegistry, IsMadeOnlyWhereNoneStands)
{
    const QTemporaryDir scratch;
    const QString registryPath = scratch.filePath("zentor.registry");
    {
        auto standing = registry::PackageRegistry::create(registryPath, "win32-debug-amd64");
        ASSERT_TRUE(standing);
        ASSERT_TRUE(standing->registerInstalledPackage(testing::sampleInstalledPackage("tool")));
    }
    const auto io = std::make_shared<test::FakeInputOutput>();
    ResetRegistryOperation operation(scratch.path(), "", io);
    operation.setAllowCreate(true);

    EXPECT_EQ(testing::runOperation(operation), false);
    EXPECT_EQ(io->calls(), (QVector<Call>{{"printWarning",
                                           {"Failed to init: \"" + scratch.path()
                                            + "\" holds a registry already, which init does not replace: "
                                              "reset-registry replaces it with an empty one."}}}));
    const auto reopened = registry::PackageRegistry::open(registryPath);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->findPackageIds("tool", registry::PackageFilter::Installed).size(), 1u);
}

} // namespace
} // namespace zentor::op

#include "package_commands.h"

#include "case_name.h"
#include "qt_printers.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zentor::support {
namespace {

// A publisher or a repository that tries to reach past the installation: the
// run fails, and neither the installation nor anything around it changes.
class HostilePackage : public LibInstalled {
protected:
    // The installation, the folder it lies in and the runs' home, data and
    // system folders; not the logs, which every run writes.
    QStringList everything() const
    {
        Snapshot all = snapshot();
        all.addTree("around", QFileInfo(installation.installDir()).path(), {"install"});
        all.addTree("runner", QFileInfo(runner.homeDirectory()).path());
        return all.lines().filter(QRegularExpression("^(?!runner/.*/logs/)"));
    }
};

struct HostileCase {
    const char* name;
    PublishedPackage package;
};

void PrintTo(const HostileCase& test, std::ostream* out)
{
    *out << test.name;
}

class HostilePayload : public HostilePackage, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePayload, FailsAndChangesNothing)
{
    publish(GetParam().package);
    const QStringList before = everything();

    const RunResult result = zentor({"install", GetParam().package.name});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
}

INSTANTIATE_TEST_SUITE_P(
    Publishers, HostilePayload,
    ::testing::Values(
        HostileCase{.name = "ClimbingFile",
                    .package = {.name = "evil", .files = {{"InstallDirectory/x/../../../around.txt", "x"}}}},
        HostileCase{.name = "FileWithoutKey", .package = {.name = "evil", .files = {{"../around.txt", "x"}}}},
        HostileCase{.name = "AbsoluteEntry",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) { payload.add("/tmp/around.txt", "x"); }}},
        HostileCase{.name = "BackslashesClimbing",
                    .package = {.name = "evil", .files = {{"InstallDirectory\\..\\..\\around.txt", "x"}}}},
        HostileCase{.name = "DeviceStoreClimbing",
                    .package = {.name = "evil", .files = {{"WindowsDevicesMetadata/../../x.txt", "x"}}}},
        HostileCase{.name = "UnknownKey", .package = {.name = "evil", .files = {{"SystemRoot/x.txt", "x"}}}},
        HostileCase{.name = "LinkEntryThenFileThroughIt",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) {
                                        payload.symlinkEntry("data/InstallDirectory/out", "..");
                                        payload.dataFile("InstallDirectory/out/around.txt", "x");
                                    }}},
        HostileCase{.name = "ListedLinkThenFileThroughIt",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/out/around.txt", "x"}},
                                .symlinks = {{"InstallDirectory/out", ".."}}}},
        HostileCase{.name = "ListedLinkClimbing",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/../out", "x"}}}},
        HostileCase{.name = "MetaEntryClimbing",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) { payload.add("meta/../../around.txt", "x"); }}},
        HostileCase{.name = "AnotherPackagesFile",
                    .package = {.name = "evil", .files = {{"InstallDirectory/lib/lib.txt", "stolen"}}}},
        HostileCase{.name = "TheRegistryFile",
                    .package = {.name = "evil", .files = {{"InstallDirectory/zentor.registry", "x"}}}},
        HostileCase{.name = "UnsignedFile",
                    .package = {.name = "evil", .signing = PublishedPackage::Signing::Unsigned}},
        // Listed as "evil", its signed file is a newer lib: taken for evil,
        // it would be a second lib beside the installed one.
        HostileCase{.name = "FileOfAnInstalledPackage",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) {
                                        payload.metaPackage(test::MetaPackage{.name = "lib", .version = "9.0.0"});
                                        payload.dataFile("InstallDirectory/lib/lib9.txt", "lib 9");
                                    }}}),
    test::caseName);

} // namespace
} // namespace zentor::support

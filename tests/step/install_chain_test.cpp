// Two signed packages from a loopback repository through the download,
// validate, unpack and install steps, chained as the package operation
// chains them; then undone by abort, and an upgrade's removal put back.
#include "step/download_step.h"
#include "step/install_step.h"
#include "step/uninstall_step.h"
#include "step/unpack_step.h"
#include "step/validate_step.h"

#include "loopback_server.h"
#include "packages/rsa_keys.h"
#include "qt_printers.h"
#include "step_fixture.h"

#include <QRegularExpression>

namespace zentor::step {
namespace {

using test::readFile;
using test::TestPackage;
using test::treeOf;

// Two data files under InstallDirectory, one under WindowsDevicesMetadata, a relative link beside
// alpha.exe, and one action of each of the three kinds.
const TestPackage alpha{
    .name = "alpha",
    .dataFiles = {{"InstallDirectory/bin/alpha.exe", "MZ alpha program"},
                  {"InstallDirectory/share/alpha/readme.txt", "read me"},
                  {"WindowsDevicesMetadata/vendor/alpha.devicemetadata-ms", "device data"}},
    .symlinks = {{"data/InstallDirectory/bin/alpha-current.exe", "alpha.exe"}},
    .actionsJson = R"([
        {"action": "win-driver", "inf": "InstallDirectory/drv/alpha.inf"},
        {"action": "win-registry", "entry": "HKLM/Software/Vendor", "key": "Alpha", "value": 7,
         "type": "REG_DWORD"},
        {"action": "debug-message", "text": "alpha installed"}
    ])",
};

// One file and no links or actions, so beta gets no action rows.
const TestPackage beta{
    .name = "beta",
    .dataFiles = {{"InstallDirectory/lib/beta.dll", "beta library"}},
};

class InstallChainTest : public test::StepTest {
protected:
    InstallChainTest()
    {
        // Each package file is served at /repo/<package file name>, the same URL installBoth asks
        // for.
        for (const TestPackage& package : {alpha, beta})
            server.serveBytes("/repo/" + test::packageFileName(package), test::packageFileBytes(package));

        // The chain: a finished download is validated from the file it wrote. A validation of Ok
        // unpacks that same file, and any other result is counted as a failure.
        QObject::connect(&download, &DownloadStep::downloaded, [this](const PackageName& name) {
            validate.validate(name, download.filePath(name));
        });
        QObject::connect(&validate, &ValidateStep::validated, [this](const PackageName& name, ValidateStep::Result r) {
            if (r == ValidateStep::Result::Ok)
                unpack.unpack(name, download.filePath(name));
            else
                failures << name;
        });
        // Download and unpack errors land in failures too, so the wait in installBoth ends on any
        // outcome instead of timing out.
        QObject::connect(&download, &DownloadStep::error, [this](const PackageName& name) { failures << name; });
        QObject::connect(&unpack, &UnpackStep::error, [this](const PackageName& name) { failures << name; });
        QObject::connect(&unpack, &UnpackStep::unpacked, [this](const PackageName& name) { unpacked << name; });
        // The install step's signals only bump counters and flags that the tests wait on.
        QObject::connect(&install, &InstallStep::installed, [this] { ++installedCount; });
        QObject::connect(&install, &InstallStep::finished, [this] { installFinished = true; });
        QObject::connect(&install, &InstallStep::rolledBack, [this] { ++rolledBackCount; });
    }

    // Downloads, validates and unpacks both, then installs them; alpha was
    // asked for by name, beta comes as its dependency.
    void installBoth()
    {
        // Both downloads start together. Their order of completion is not relied on.
        for (const TestPackage& package : {alpha, beta})
            download.download(PackageName(package.name), server.url("/repo/" + test::packageFileName(package)));
        // Each package ends either unpacked or failed, so the sum reaching 2 means both are done.
        ASSERT_TRUE(test::waitUntil([this] { return unpacked.size() + failures.size() == 2; }));
        ASSERT_EQ(failures, QStringList());
        // Each request pairs the downloaded package file with the folder it was unpacked into.
        QVector<InstallStep::InstallRequest> requests;
        for (const QString& name : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
            const PackageName package(name);
            requests.push_back({package, download.filePath(package), unpack.unpackedDir(package)});
        }
        // Only alpha is named as requested and nothing as pushed, so alpha is recorded as a manual
        // installation and beta as a dependency.
        install.install(requests, {"alpha"}, {});
        ASSERT_TRUE(test::waitUntil([this] { return installFinished; }));
        ASSERT_EQ(installedCount, 2);
    }

    // Files and links, without folders, below the installation directory
    // and the device-metadata store.
    QStringList installedEntries() const
    {
        // treeOf ends folder entries with "/". The pattern keeps only entries whose last character
        // is not a slash.
        const QRegularExpression notAFolder("[^/]$");
        return treeOf(installPath()).filter(notAFolder) + treeOf(devicesPath()).filter(notAFolder);
    }

    test::LoopbackServer server;
    // Downloads go into a temporary "download" folder.
    DownloadStep download{QDir(tempPath("download")), nullptr};
    ValidateStep validate;
    UnpackStep unpack;
    // Installs into the fixture's install directory and records into its registry.
    InstallStep install{installPath(), &registry};
    QStringList unpacked;
    QStringList failures;
    int installedCount = 0;
    bool installFinished = false;
    int rolledBackCount = 0;
};

TEST_F(InstallChainTest, SignedPackagesFromTheRepositoryEndUpInPlaceAndRecorded)
{
    // Validation here needs both the embedded public key and the development signing key that
    // signs the test packages.
    if (!ValidateStep::isPublicKeyEmbedded() || test::developmentSigningKey().isEmpty())
        GTEST_SKIP() << "packages are signed with the development key";
    installBoth();

    // Links appear as "path -> target". The device-metadata file is listed from its own store, not
    // the install directory.
    EXPECT_EQ(installedEntries(),
              QStringList({"bin/alpha-current.exe -> alpha.exe", "bin/alpha.exe", "lib/beta.dll",
                           "share/alpha/readme.txt", "vendor/alpha.devicemetadata-ms"}));
    // Reading through the link gives the content of alpha.exe.
    EXPECT_EQ(readFile(installPath("bin/alpha-current.exe")), "MZ alpha program");
    EXPECT_EQ(readFile(devicesPath("vendor/alpha.devicemetadata-ms")), "device data");

    const auto alphaRecord =
        registry.loadInstalledPackage(registry.findPackageIds("alpha", registry::PackageFilter::Installed).at(0));
    ASSERT_TRUE(alphaRecord.has_value());
    EXPECT_EQ(alphaRecord->installedReason, types::InstallEventSource::ManualInstallation);
    // 16 + 7 + 11 = 34 bytes. The link adds nothing to the size.
    EXPECT_EQ(alphaRecord->installedSize, qint64(strlen("MZ alpha program") + strlen("read me") + strlen("device data")));
    QStringList files = recordedFiles("alpha");
    files.sort();
    // Recorded paths keep their directory key prefix, and links are marked " (link)".
    EXPECT_EQ(files, QStringList({"InstallDirectory/bin/alpha-current.exe (link)", "InstallDirectory/bin/alpha.exe",
                                  "InstallDirectory/share/alpha/readme.txt",
                                  "WindowsDevicesMetadata/vendor/alpha.devicemetadata-ms"}));
    const auto betaRecord =
        registry.loadInstalledPackage(registry.findPackageIds("beta", registry::PackageFilter::Installed).at(0));
    EXPECT_EQ(betaRecord->installedReason, types::InstallEventSource::DependencyInstallation);
    EXPECT_EQ(betaRecord->installedSize, qint64(strlen("beta library")));

    // One row per action, spread over the three action tables.
    EXPECT_EQ(actionRowCount("alpha"), 3);
    EXPECT_EQ(actionRowCount("beta"), 0);
    EXPECT_EQ(db.scalar("select value || ' ' || type from win_registry_actions")->toString(), "7 REG_DWORD");
    EXPECT_EQ(db.scalar("select inf from win_driver_actions")->toString(), "InstallDirectory/drv/alpha.inf");

    // Aborting after a finished install undoes both packages. rolledBack arrives from the event
    // loop, hence the wait.
    install.abort();
    ASSERT_TRUE(test::waitUntil([this] { return rolledBackCount == 1; }));
    EXPECT_EQ(installedEntries(), QStringList());
    EXPECT_TRUE(registry.findPackageIds("alpha", registry::PackageFilter::Any).empty());
    EXPECT_TRUE(registry.findPackageIds("beta", registry::PackageFilter::Any).empty());
    // All three action tables are empty again.
    EXPECT_EQ(db.count("win_driver_actions") + db.count("win_registry_actions") + db.count("debug_message_actions"), 0);
}

TEST_F(InstallChainTest, UpgradeRemovalThenAbortPutsEverythingBack)
{
    if (!ValidateStep::isPublicKeyEmbedded() || test::developmentSigningKey().isEmpty())
        GTEST_SKIP() << "packages are signed with the development key";
    installBoth();
    const QStringList entriesBefore = installedEntries();
    const QStringList filesBefore = recordedFiles("alpha");

    // A removal in upgrade mode that moves what it takes into its own folder, so that abort can
    // put it back.
    UninstallStep uninstall(installPath(), &registry);
    uninstall.setUpgrade(true);
    uninstall.setUninstalledDir(tempPath("uninstalled"));
    bool finished = false;
    bool rolledBack = false;
    QObject::connect(&uninstall, &UninstallStep::finished, [&] { finished = true; });
    QObject::connect(&uninstall, &UninstallStep::rolledBack, [&] { rolledBack = true; });
    uninstall.uninstall({PackageName("alpha")});
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    // Only beta's file remains after alpha's removal.
    EXPECT_EQ(installedEntries(), QStringList({"lib/beta.dll"}));
    EXPECT_EQ(actionRowCount("alpha"), 0);

    uninstall.abort();
    // No wait here: the test expects rolledBack to have been emitted before abort() returns.
    ASSERT_TRUE(rolledBack);
    EXPECT_EQ(installedEntries(), entriesBefore);
    EXPECT_EQ(recordedFiles("alpha"), filesBefore);
    EXPECT_EQ(actionRowCount("alpha"), 3);
    // The restored rows keep their content, shown by the debug-message text.
    EXPECT_EQ(db.scalar("select text from debug_message_actions")->toString(), "alpha installed");
}

} // namespace
} // namespace zentor::step

// One large signed package through every step of its installation and
// removal, as the package operation chains them: downloaded from a loopback
// server, validated, unpacked, installed and uninstalled. Compared with the
// work that no package manager can avoid, measured in the same run on the
// same file:
//   curl -o <file> <url>                (the transfer)
//   sha512sum <file>                    (the signature's digest)
//   unzip -p <file> | sha256sum         (inflating every entry and hashing it)
//   unzip -d <folder> <file>            (extracting it)
//   mv <folder>/data/InstallDirectory   (putting it into place)
// The steps run in a child process, which reports its peak memory.
//
//   chain_bench [payload megabytes, default 300] [runs, default 3]

#include "development_package.h"
#include "measured_child.h"

#include "background_server.h"
#include "registry/package_registry.h"
#include "step/download_step.h"
#include "step/install_step.h"
#include "step/uninstall_step.h"
#include "step/unpack_step.h"
#include "step/validate_step.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double timeLimitRatio = 1.5;
constexpr double memoryLimitMegabytes = 64;

using bench::median;
using bench::quoted;
using bench::secondsOf;
using zentor::PackageName;
using zentor::step::DownloadStep;
using zentor::step::InstallStep;
using zentor::step::UninstallStep;
using zentor::step::UnpackStep;
using zentor::step::ValidateStep;

const PackageName packageName(QStringLiteral("large"));

// The child: the whole chain once, in the folder the parent prepared with a
// registry; prints its time and peak resident memory.
int chainOnce(QCoreApplication& app, const QUrl& url, const QString& folder)
{
    auto registry = zentor::registry::PackageRegistry::open(folder + QStringLiteral("/zentor.registry"));
    if (!registry)
        return 1;
    const QString installDir = folder + QStringLiteral("/install");
    DownloadStep download(QDir(folder + QStringLiteral("/download")), nullptr);
    ValidateStep validate;
    UnpackStep unpack;
    InstallStep install(installDir, &*registry);
    UninstallStep uninstall(installDir, &*registry);
    uninstall.setUninstalledDir(folder + QStringLiteral("/uninstalled"));

    const auto fail = [&app] { app.exit(2); };
    QObject::connect(&download, &DownloadStep::downloaded, &app,
                     [&](const PackageName& name) { validate.validate(name, download.filePath(name)); });
    QObject::connect(&validate, &ValidateStep::validated, &app, [&](const PackageName& name, ValidateStep::Result r) {
        if (r == ValidateStep::Result::Ok)
            unpack.unpack(name, download.filePath(name));
        else
            fail();
    });
    QObject::connect(&unpack, &UnpackStep::unpacked, &app, [&](const PackageName& name) {
        install.install({{name, download.filePath(name), unpack.unpackedDir(name)}}, {name}, {});
    });
    QObject::connect(&install, &InstallStep::finished, &app, [&] { uninstall.uninstall({packageName}); });
    QObject::connect(&uninstall, &UninstallStep::finished, &app, [&app] { app.exit(0); });
    QObject::connect(&download, &DownloadStep::error, &app, fail);
    QObject::connect(&unpack, &UnpackStep::error, &app, fail);
    QObject::connect(&install, &InstallStep::error, &app, [&] {
        install.abort();
        fail();
    });
    QObject::connect(&uninstall, &UninstallStep::error, &app, fail);

    QElapsedTimer timer;
    timer.start();
    download.download(packageName, url);
    if (app.exec() != 0) {
        std::fprintf(stderr, "the package did not go through the chain\n");
        return 1;
    }
    bench::reportChildRun(double(timer.nsecsElapsed()) / 1e9);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--chain-once"))
        return chainOnce(app, QUrl(arguments.value(2)), arguments.value(3));

    const qint64 megabytes = arguments.size() > 1 ? arguments.value(1).toLongLong() : 300;
    const int runs = arguments.size() > 2 ? arguments.value(2).toInt() : 3;
    QTemporaryDir folder;
    const bench::LargePackage package = bench::writeDevelopmentSignedPackage(folder.path(), megabytes);
    std::printf("package: %lld bytes on disk, %lld files, %lld bytes uncompressed\n",
                static_cast<long long>(QFile(package.path).size()), static_cast<long long>(package.fileCount),
                static_cast<long long>(package.payloadBytes));
    std::fflush(stdout);

    const zentor::test::BackgroundServer server([&](zentor::test::LoopbackServer& loopback) {
        loopback.serveFile(QStringLiteral("/repo/large_1.0.0_any.zentor"), package.path);
    });
    const QUrl url = server.url(QStringLiteral("/repo/large_1.0.0_any.zentor"));
    const QString curlFile = folder.filePath(QStringLiteral("curl.zentor"));
    const QString unzipFolder = folder.filePath(QStringLiteral("unzipped"));
    const QString toolInstall = folder.filePath(QStringLiteral("tool-install"));
    // unzip warns about the container bytes around the archive and exits with
    // 1 for that alone; sha256sum's status is the pipe's.
    const QString toolWork = QStringLiteral("curl -sf -o %1 %2 && sha512sum %1 >/dev/null && "
                                            "unzip -p %1 2>/dev/null | sha256sum >/dev/null && "
                                            "{ unzip -q -o %1 -d %3 2>/dev/null; test $? -le 1; } && "
                                            "mv %3/data/InstallDirectory %4")
                                 .arg(quoted(curlFile), quoted(url.toString()), quoted(unzipFolder),
                                      quoted(toolInstall));
    const auto clearTools = [&] {
        QFile::remove(curlFile);
        QDir(unzipFolder).removeRecursively();
        QDir(toolInstall).removeRecursively();
    };
    secondsOf(toolWork); // warms the page cache for everybody

    std::vector<double> baseline, steps;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        clearTools();
        baseline.push_back(secondsOf(toolWork));
        clearTools();
        QTemporaryDir stepFolder(folder.filePath(QStringLiteral("steps-XXXXXX")));
        if (!zentor::registry::PackageRegistry::create(stepFolder.filePath(QStringLiteral("zentor.registry")),
                                                       QStringLiteral("win32-release-amd64")))
            qFatal("cannot create a registry");
        const bench::ChildRun child = bench::runChild({QStringLiteral("--chain-once"), url.toString(), stepFolder.path()});
        steps.push_back(child.seconds);
        peakMegabytes = std::max(peakMegabytes, child.peakMegabytes);
    }
    const double ratio = median(steps) / median(baseline);
    std::printf("curl + sha512sum + unzip -p | sha256sum + unzip -d + mv:      %.3f s\n", median(baseline));
    std::printf("download + validate + unpack + install + uninstall steps:     %.3f s\n", median(steps));
    std::printf("(medians of %d runs) ratio: %.2f (limit %.2f)\n", runs, ratio, timeLimitRatio);
    std::printf("peak memory of the installing process: %.1f MiB (limit %.0f MiB)\n", peakMegabytes,
                memoryLimitMegabytes);
    return ratio <= timeLimitRatio && peakMegabytes < memoryLimitMegabytes ? 0 : 1;
}

// Downloads one large signed package from a loopback server with the download
// step and validates it with the validate step, as the package operation
// chains them, and compares the time with the work that no package manager
// can avoid, measured in the same run on the same file:
//   curl -o <file> <url>                (the transfer)
//   sha512sum <file>                    (the signature's digest)
//   unzip -p <file> | sha256sum         (inflating every entry and hashing it)
// The steps run in a child process, which reports its peak memory.
//
//   fetch_bench [payload megabytes, default 300] [runs, default 3]

#include "development_package.h"
#include "measured_child.h"

#include "background_server.h"
#include "step/download_step.h"
#include "step/validate_step.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double timeLimitRatio = 1.5;
constexpr double memoryLimitMegabytes = 64;

using bench::ChildRun;
using bench::median;
using bench::quoted;
using bench::runChild;
using bench::secondsOf;
using zentor::PackageName;
using zentor::step::DownloadStep;
using zentor::step::ValidateStep;

// The child: downloads and validates once, then prints its time and peak
// resident memory.
int fetchOnce(QCoreApplication& app, const QUrl& url, const QString& downloadDir)
{
    DownloadStep download(QDir(downloadDir), nullptr);
    ValidateStep validate;
    std::optional<ValidateStep::Result> result;
    QObject::connect(&download, &DownloadStep::downloaded, &app,
                     [&](const PackageName& name) { validate.validate(name, download.filePath(name)); });
    QObject::connect(&download, &DownloadStep::error, &app, [&] { app.exit(2); });
    QObject::connect(&validate, &ValidateStep::validated, &app,
                     [&](const PackageName&, ValidateStep::Result outcome) { result = outcome; });
    QObject::connect(&validate, &ValidateStep::finished, &app, [&] { app.exit(0); });

    QElapsedTimer timer;
    timer.start();
    download.download(PackageName(QStringLiteral("large")), url);
    if (app.exec() != 0 || result != ValidateStep::Result::Ok) {
        std::fprintf(stderr, "the package was not fetched and validated\n");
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
    if (arguments.value(1) == QLatin1String("--fetch-once"))
        return fetchOnce(app, QUrl(arguments.value(2)), arguments.value(3));

    const qint64 megabytes = arguments.size() > 1 ? arguments.value(1).toLongLong() : 300;
    const int runs = arguments.size() > 2 ? arguments.value(2).toInt() : 3;
    QTemporaryDir folder;
    const bench::LargePackage package = bench::writeDevelopmentSignedPackage(folder.path(), megabytes);
    std::printf("package: %lld bytes on disk, %lld files, %lld bytes uncompressed\n",
                static_cast<long long>(QFile(package.path).size()), static_cast<long long>(package.fileCount),
                static_cast<long long>(package.payloadBytes));

    const zentor::test::BackgroundServer server([&](zentor::test::LoopbackServer& loopback) {
        loopback.serveFile(QStringLiteral("/repo/large_1.0.0_any.zentor"), package.path);
    });
    const QUrl url = server.url(QStringLiteral("/repo/large_1.0.0_any.zentor"));
    const QString stepDir = folder.filePath(QStringLiteral("steps"));
    const QString curlFile = folder.filePath(QStringLiteral("curl.zentor"));
    // unzip warns about the container bytes around the archive and exits with
    // 1 for that; sha256sum's status is the one that counts.
    const QString toolWork = QStringLiteral("curl -sf -o %1 %2 && sha512sum %1 >/dev/null && "
                                            "unzip -p %1 2>/dev/null | sha256sum >/dev/null")
                                 .arg(quoted(curlFile), quoted(url.toString()));
    secondsOf(toolWork); // warms the page cache for everybody
    runChild({QStringLiteral("--fetch-once"), url.toString(), stepDir});

    std::vector<double> baseline, steps;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(curlFile);
        baseline.push_back(secondsOf(toolWork));
        const ChildRun child = runChild({QStringLiteral("--fetch-once"), url.toString(), stepDir});
        steps.push_back(child.seconds);
        peakMegabytes = std::max(peakMegabytes, child.peakMegabytes);
    }
    const double ratio = median(steps) / median(baseline);
    std::printf("curl + sha512sum + unzip -p | sha256sum: %.3f s\n", median(baseline));
    std::printf("download step + validate step:          %.3f s\n", median(steps));
    std::printf("(medians of %d runs) ratio: %.2f (limit %.2f)\n", runs, ratio, timeLimitRatio);
    std::printf("peak memory of the fetching process: %.1f MiB (limit %.0f MiB)\n", peakMegabytes,
                memoryLimitMegabytes);
    return ratio <= timeLimitRatio && peakMegabytes < memoryLimitMegabytes ? 0 : 1;
}

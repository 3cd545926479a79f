// Unpacks one large package with the unpack step and compares the time with
// unzip extracting the same file into a folder, measured in the same run,
// and reports the unpacking process's peak memory, measured in a child.
//
//   unpack_bench [payload megabytes, default 300] [runs, default 3]

#include "measured_child.h"
#include "large_package_writer.h"

#include "step/unpack_step.h"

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

// The child: unpacks once as the package operation does and prints its time
// and peak resident memory.
int unpackOnce(const QString& packagePath)
{
    zentor::step::UnpackStep step;
    bool ok = false;
    QObject::connect(&step, &zentor::step::UnpackStep::unpacked, [&ok] { ok = true; });
    QObject::connect(&step, &zentor::step::UnpackStep::finished, qApp, &QCoreApplication::quit);
    QElapsedTimer timer;
    timer.start();
    step.unpack(zentor::PackageName(QStringLiteral("large")), packagePath);
    QCoreApplication::exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok) {
        std::fprintf(stderr, "unpacking failed\n");
        return 1;
    }
    bench::reportChildRun(seconds);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--unpack-once"))
        return unpackOnce(arguments.value(2));

    const qint64 megabytes = arguments.size() > 1 ? arguments.value(1).toLongLong() : 300;
    const int runs = arguments.size() > 2 ? arguments.value(2).toInt() : 3;
    QTemporaryDir folder;
    std::printf("writing a package with %lld MiB of files...\n", static_cast<long long>(megabytes));
    const bench::LargePackage package = bench::writeLargePackage(folder.path(), megabytes);
    std::printf("package: %lld bytes on disk, %lld files, %lld bytes uncompressed\n",
                static_cast<long long>(QFile(package.path).size()), static_cast<long long>(package.fileCount),
                static_cast<long long>(package.payloadBytes));

    const QString unzipFolder = folder.filePath(QStringLiteral("unzipped"));
    const QString ourFolder = zentor::step::UnpackStep::targetDirectory(package.path);
    // unzip warns about the container bytes around the archive and exits with
    // 1 for that alone.
    const QString unzipWork = QStringLiteral("unzip -q -o %1 -d %2 2>/dev/null; test $? -le 1")
                                  .arg(bench::quoted(package.path), bench::quoted(unzipFolder));
    // Warms the page cache.
    bench::secondsOf(QStringLiteral("cat %1 >/dev/null").arg(bench::quoted(package.path)));

    std::vector<double> baseline, unpacking;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        QDir(unzipFolder).removeRecursively();
        baseline.push_back(bench::secondsOf(unzipWork));
        QDir(ourFolder).removeRecursively();
        const bench::ChildRun child = bench::runChild({QStringLiteral("--unpack-once"), package.path});
        unpacking.push_back(child.seconds);
        peakMegabytes = std::max(peakMegabytes, child.peakMegabytes);
    }
    const double ratio = bench::median(unpacking) / bench::median(baseline);
    std::printf("unzip -d:                   %.3f s\n", bench::median(baseline));
    std::printf("unpack step:                %.3f s\n", bench::median(unpacking));
    std::printf("(medians of %d runs) ratio: %.2f (limit %.2f)\n", runs, ratio, timeLimitRatio);
    std::printf("peak memory of the unpacking process: %.1f MiB (limit %.0f MiB)\n", peakMegabytes,
                memoryLimitMegabytes);
    return ratio <= timeLimitRatio && peakMegabytes < memoryLimitMegabytes ? 0 : 1;
}

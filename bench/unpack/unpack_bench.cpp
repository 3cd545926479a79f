// Unpacks one large package with the unpack step and compares the time with
// unzip extracting the same file into a folder, measured in the same run,
// and reports the unpacking process's peak memory, measured in a child.
//
//   unpack_bench [payload megabytes, default 300] [runs, default 3]

#include "large_package_writer.h"

#include "step/unpack_step.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double timeLimitRatio = 1.5;
constexpr double memoryLimitMegabytes = 64;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

double secondsOf(const QString& shellCommand)
{
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), shellCommand});
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        qFatal("failed: %s", qPrintable(shellCommand));
    return double(timer.nsecsElapsed()) / 1e9;
}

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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
    return 0;
}

struct ChildRun {
    double seconds = 0;
    double peakMegabytes = 0;
};

ChildRun runChild(const QString& packagePath)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--unpack-once"), packagePath});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the unpacking child failed");
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return ChildRun{fields.value(0).toDouble(), fields.value(1).toDouble() / 1024.0};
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
                                  .arg(quoted(package.path), quoted(unzipFolder));
    secondsOf(QStringLiteral("cat %1 >/dev/null").arg(quoted(package.path))); // warms the page cache

    std::vector<double> baseline, unpacking;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        QDir(unzipFolder).removeRecursively();
        baseline.push_back(secondsOf(unzipWork));
        QDir(ourFolder).removeRecursively();
        const ChildRun child = runChild(package.path);
        unpacking.push_back(child.seconds);
        peakMegabytes = std::max(peakMegabytes, child.peakMegabytes);
    }
    const double ratio = median(unpacking) / median(baseline);
    std::printf("unzip -d:                   %.3f s\n", median(baseline));
    std::printf("unpack step:                %.3f s\n", median(unpacking));
    std::printf("(medians of %d runs) ratio: %.2f (limit %.2f)\n", runs, ratio, timeLimitRatio);
    std::printf("peak memory of the unpacking process: %.1f MiB (limit %.0f MiB)\n", peakMegabytes,
                memoryLimitMegabytes);
    return ratio <= timeLimitRatio && peakMegabytes < memoryLimitMegabytes ? 0 : 1;
}

// Verifies one large package and compares the time with the work no
// verifier can avoid, measured in the same run on the same file:
//   sha512sum <package>                 (the signature's digest)
//   unzip -p <package> | sha256sum      (inflating every entry and hashing it)
// and reports the verifier's peak memory, measured in a child process.
//
//   verify_bench [payload megabytes, default 300] [runs, default 3]

#include "large_package_writer.h"
#include "measured_child.h"

#include "verify/verify_tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::ChildRun;
using bench::median;
using bench::quoted;
using bench::runChild;
using bench::secondsOf;

constexpr double timeLimitRatio = 1.2;
constexpr double memoryLimitMegabytes = 64;

// The child: verifies once with everything the validate step enables and
// prints its time and peak resident memory.
int verifyOnce(const QString& packagePath, const QString& keyPath)
{
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return 2;
    pkgverify::VerifyTool tool;
    tool.setPublicKey(keyFile.readAll());
    QElapsedTimer timer;
    timer.start();
    const pkgverify::VerifyTool::Result result = tool.verify(packagePath);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const auto* issues = std::get_if<pkgverify::VerifyTool::Issues>(&result);
    if (!issues || !issues->isEmpty()) {
        std::fprintf(stderr, "verification did not pass: %s\n",
                     issues ? qPrintable(pkgverify::VerifyTool::describeIssues(*issues))
                            : qPrintable(std::get<pkgverify::VerifyTool::Error>(result).message));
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
    if (arguments.value(1) == QLatin1String("--verify-once"))
        return verifyOnce(arguments.value(2), arguments.value(3));

    const qint64 megabytes = arguments.size() > 1 ? arguments.value(1).toLongLong() : 300;
    const int runs = arguments.size() > 2 ? arguments.value(2).toInt() : 3;
    QTemporaryDir folder;
    std::printf("writing a package with %lld MiB of files...\n", static_cast<long long>(megabytes));
    const bench::LargePackage package = bench::writeLargePackage(folder.path(), megabytes);
    const QString keyPath = folder.filePath(QStringLiteral("public-key.pem"));
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(package.publicKeyPem) != package.publicKeyPem.size())
        qFatal("writing the key failed");
    keyFile.close();
    std::printf("package: %lld bytes on disk, %lld files, %lld bytes uncompressed\n",
                static_cast<long long>(QFile(package.path).size()), static_cast<long long>(package.fileCount),
                static_cast<long long>(package.payloadBytes));

    const QString signatureWork = QStringLiteral("sha512sum %1 >/dev/null").arg(quoted(package.path));
    // unzip warns about the container bytes around the archive and exits with
    // 1 for that; sha256sum's status is the one that counts.
    const QString payloadWork = QStringLiteral("unzip -p %1 2>/dev/null | sha256sum >/dev/null").arg(quoted(package.path));
    secondsOf(signatureWork); // warms the page cache for everybody
    runChild({QStringLiteral("--verify-once"), package.path, keyPath});

    std::vector<double> signatureBaseline, payloadBaseline, baseline, verification;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        signatureBaseline.push_back(secondsOf(signatureWork));
        payloadBaseline.push_back(secondsOf(payloadWork));
        baseline.push_back(signatureBaseline.back() + payloadBaseline.back());
        const ChildRun child = runChild({QStringLiteral("--verify-once"), package.path, keyPath});
        verification.push_back(child.seconds);
        peakMegabytes = std::max(peakMegabytes, child.peakMegabytes);
    }
    const double ratio = median(verification) / median(baseline);
    std::printf("sha512sum:                  %.3f s\n", median(signatureBaseline));
    std::printf("unzip -p | sha256sum:       %.3f s\n", median(payloadBaseline));
    std::printf("unavoidable work (sum):     %.3f s\n", median(baseline));
    std::printf("verification:               %.3f s\n", median(verification));
    std::printf("(medians of %d runs) ratio: %.2f (limit %.2f)\n", runs, ratio, timeLimitRatio);
    std::printf("peak memory of the verifying process: %.1f MiB (limit %.0f MiB)\n", peakMegabytes,
                memoryLimitMegabytes);
    return ratio <= timeLimitRatio && peakMegabytes < memoryLimitMegabytes ? 0 : 1;
}

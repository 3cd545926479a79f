// The install and uninstall steps on a package of 20,000 small files, in a
// child process of their own, against the same file work done by standard
// tools in the same run: unzip -q of the payload, mv of its tree into place,
// rm -r of it. Target: install and uninstall together at most 3 times the
// tools' time. The child's peak memory is reported. Every figure is the
// median of three runs. Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/install/install_bench
#include "measured_child.h"

#include "packages/package_builder.h"
#include "packages/payload_builder.h"
#include "packages/rsa_keys.h"
#include "registry/package_registry.h"
#include "step/install_step.h"
#include "step/uninstall_step.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 200 folders of 100 files give the package's 20,000 files.
constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;
constexpr int runs = 3;
// Only this ratio decides the exit status; the child's peak memory is printed but never checked.
constexpr double timeLimitRatio = 3.0;

using bench::median;
using bench::quoted;
using bench::secondsOf;

const QString packageName = QStringLiteral("many-files");

// One run's folder: the package file, its unpacked tree, a registry, the
// installation and the staging directory.
struct RunPaths {
    // Every path derives from one root, so the parent and the child, which receives only the root
    // on its command line, agree on the layout.
    explicit RunPaths(const QString& root) : root(root) {}
    QString packageFile() const { return root + "/package.zentor"; }
    QString unpacked() const { return root + "/unpacked"; }
    QString registry() const { return root + "/zentor.registry"; }
    QString installDir() const { return root + "/install"; }
    QString uninstalledDir() const { return root + "/uninstalled"; }
    QString root;
};

QByteArray buildPayload()
{
    zentor::test::PayloadBuilder payload;
    payload.metaPackage(zentor::test::MetaPackage{.name = packageName});
    for (int folder = 0; folder < folderCount; ++folder) {
        for (int file = 0; file < filesPerFolder; ++file) {
            // The offset cycles from 0 to 2000, so sizes range from 200 to 2,200 bytes; for
            // example, folder 3, file 5 gives 305, which makes 505 bytes.
            const int size = 200 + (folder * filesPerFolder + file) % 2001;
            // The folder number is padded to three digits (folder007/file42.txt), and each file
            // repeats one letter chosen by its file number modulo 26.
            payload.dataFile(QString("InstallDirectory/folder%1/file%2.txt").arg(folder, 3, 10, QChar('0')).arg(file),
                             QByteArray(size, char('a' + file % 26)));
        }
    }
    return payload.build();
}

// The child: installs, then uninstalls; reports the time of both and its
// peak memory, and the two times apart on stderr.
int installAndUninstall(const RunPaths& paths)
{
    auto registry = zentor::registry::PackageRegistry::open(paths.registry());
    if (!registry)
        return 1;
    // One event loop serves both steps; each step quits it on finished or on error.
    QEventLoop loop;
    QElapsedTimer timer;

    zentor::step::InstallStep install(paths.installDir(), &*registry);
    bool installed = false;
    QObject::connect(&install, &zentor::step::InstallStep::finished, [&] { installed = true; loop.quit(); });
    QObject::connect(&install, &zentor::step::InstallStep::error, [&] { loop.quit(); });
    timer.start();
    install.install({{zentor::PackageName(packageName), paths.packageFile(), QDir(paths.unpacked())}}, {}, {});
    // The step may already have finished inside install(); quitting a loop that is not running has
    // no effect, so exec would then never return, hence the check.
    if (!installed)
        loop.exec();
    const double installSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (!installed)
        return 1;

    zentor::step::UninstallStep uninstall(paths.installDir(), &*registry);
    uninstall.setUninstalledDir(paths.uninstalledDir());
    bool uninstalled = false;
    QObject::connect(&uninstall, &zentor::step::UninstallStep::finished, [&] { uninstalled = true; loop.quit(); });
    QObject::connect(&uninstall, &zentor::step::UninstallStep::error, [&] { loop.quit(); });
    timer.start();
    uninstall.uninstall({zentor::PackageName(packageName)});
    loop.exec();
    const double uninstallSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Besides the finished signal, the installation folder must be left empty, or the run counts
    // as failed.
    if (!uninstalled || !QDir(paths.installDir()).isEmpty())
        return 1;

    std::fprintf(stderr, "  install step %.3f s, uninstall step %.3f s\n", installSeconds, uninstallSeconds);
    // Only the sum of the two times goes to the parent; the split goes to stderr.
    bench::reportChildRun(installSeconds + uninstallSeconds);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The child mode: the parent starts this program again with this flag and one run's root.
    if (arguments.value(1) == QLatin1String("--install-and-uninstall"))
        return installAndUninstall(RunPaths(arguments.value(2)));

    QTemporaryDir work;
    const QByteArray payload = buildPayload();
    const QString payloadZip = work.filePath("payload.zip");
    const QString packageFile = work.filePath("package.zentor");
    // The bare payload is written as its own zip file, so the tools unzip the same bytes that the
    // package carries.
    QFile zip(payloadZip);
    if (!zip.open(QIODevice::WriteOnly) || zip.write(payload) != payload.size())
        qFatal("cannot write %s", qPrintable(payloadZip));
    zip.close();
    // The signing key is generated afresh each time the program runs.
    if (!zentor::test::PackageBuilder()
             .payload(payload)
             .signature(zentor::test::generateRsaKeyPair().privatePem)
             .writeTo(packageFile))
        qFatal("cannot write %s", qPrintable(packageFile));
    std::printf("package: %d files, %lld KiB payload\n", folderCount * filesPerFolder,
                static_cast<long long>(payload.size() / 1024));
    std::fflush(stdout);

    const QString toolTree = work.filePath("tools");
    const QString toolInstalled = work.filePath("tools-installed");
    // The rm -r at the end removes both folders, so every baseline run starts from nothing.
    const QString toolWork = QStringLiteral("unzip -q %1 -d %2 && mv %2/data/InstallDirectory %3 && rm -r %3 %2")
                                 .arg(quoted(payloadZip), quoted(toolTree), quoted(toolInstalled));
    std::vector<double> baseline, steps;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        baseline.push_back(secondsOf(toolWork));

        QTemporaryDir folder;
        const RunPaths paths(folder.path());
        // Copying, unpacking and creating the registry happen here, outside the child, so the
        // child's time covers only the two steps.
        QFile::copy(packageFile, paths.packageFile());
        secondsOf(QStringLiteral("unzip -q %1 -d %2").arg(quoted(payloadZip), quoted(paths.unpacked())));
        if (!zentor::registry::PackageRegistry::create(paths.registry(), "win32-release-amd64"))
            qFatal("cannot create a registry");
        const bench::ChildRun child = bench::runChild({QStringLiteral("--install-and-uninstall"), paths.root});
        steps.push_back(child.seconds);
        peakMegabytes = std::max(peakMegabytes, child.peakMegabytes);
    }
    // A ratio of medians: for example, 1.8 s of steps over 0.9 s of tools gives 2.0, which is
    // within the limit of 3.0.
    const double ratio = median(steps) / median(baseline);
    std::printf("unzip + mv + rm -r:              %.3f s\n", median(baseline));
    std::printf("install step + uninstall step:   %.3f s\n", median(steps));
    std::printf("(medians of %d runs) ratio: %.2f (limit %.2f)\n", runs, ratio, timeLimitRatio);
    std::printf("peak memory of the installing process: %.1f MiB\n", peakMegabytes);
    return ratio <= timeLimitRatio ? 0 : 1;
}

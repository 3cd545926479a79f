// The install and uninstall steps on a package of 20,000 small files, each
// run in a fresh process of its own, against the same file work done by
// standard tools in the same run: unzip -q of the payload, mv of its tree into
// place, rm -r of it. Target: install and uninstall together at most 3 times
// the tools' time. The steps' peak resident set size is reported. Every
// figure is the median of three rounds. Run: build with
// -DZENTOR_BUILD_BENCH=ON, then build/bench/install/install_bench
#include "packages/package_builder.h"
#include "packages/payload_builder.h"
#include "packages/rsa_keys.h"
#include "registry/package_registry.h"
#include "step/install_step.h"
#include "step/uninstall_step.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <optional>

using zentor::bench::median;
using zentor::bench::timeProgram;

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;
constexpr int rounds = 3;
constexpr double ratioTarget = 3.0;

const QString packageName = QStringLiteral("many-files");

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The round's folder: the package file, its unpacked tree, a registry, the
// installation and the staging directory.
struct RoundPaths {
    explicit RoundPaths(const QString& root) : root(root) {}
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
            const int size = 200 + (folder * filesPerFolder + file) % 2001;
            payload.dataFile(QString("InstallDirectory/folder%1/file%2.txt").arg(folder, 3, 10, QChar('0')).arg(file),
                             QByteArray(size, char('a' + file % 26)));
        }
    }
    return payload.build();
}

// Child side: install, then uninstall; prints both times and the peak RSS.
int runSteps(const RoundPaths& paths)
{
    auto registry = zentor::registry::PackageRegistry::open(paths.registry());
    if (!registry)
        return 1;
    QEventLoop loop;
    QElapsedTimer timer;

    zentor::step::InstallStep install(paths.installDir(), &*registry);
    bool installed = false;
    QObject::connect(&install, &zentor::step::InstallStep::finished, [&] { installed = true; loop.quit(); });
    QObject::connect(&install, &zentor::step::InstallStep::error, [&] { loop.quit(); });
    timer.start();
    install.install({{zentor::PackageName(packageName), paths.packageFile(), QDir(paths.unpacked())}}, {}, {});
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
    if (!uninstalled || QDir(paths.installDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() != 0)
        return 1;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out() << installSeconds << ' ' << uninstallSeconds << ' ' << usage.ru_maxrss << Qt::endl;
    return 0;
}

struct Round {
    std::optional<double> install, uninstall, steps, unzip, mv, rm, tools;
    long peakKiB = 0;
};

Round runRound(const QString& program, const QString& packageFile, const QString& payloadZip)
{
    Round round;
    QTemporaryDir directory;
    const RoundPaths paths(directory.path());
    QFile::copy(packageFile, paths.packageFile());
    if (!timeProgram("unzip", {"-q", payloadZip, "-d", paths.unpacked()}))
        return round;
    if (!zentor::registry::PackageRegistry::create(paths.registry(), "win32-release-amd64"))
        return round;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZENTOR_SYSTEM_ROOT", directory.filePath("system"));
    child.setProcessEnvironment(environment);
    child.start(program, {"--steps", paths.root});
    if (child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
        const QStringList figures = QString::fromUtf8(child.readAllStandardOutput()).split(' ');
        if (figures.size() == 3) {
            round.install = figures[0].toDouble();
            round.uninstall = figures[1].toDouble();
            round.steps = *round.install + *round.uninstall;
            round.peakKiB = figures[2].trimmed().toLong();
        }
    }

    const QString tools = directory.filePath("tools");
    round.unzip = timeProgram("unzip", {"-q", payloadZip, "-d", tools});
    round.mv = timeProgram("mv", {tools + "/data/InstallDirectory", directory.filePath("tools-installed")});
    round.rm = timeProgram("rm", {"-r", directory.filePath("tools-installed")});
    if (round.unzip && round.mv && round.rm)
        round.tools = *round.unzip + *round.mv + *round.rm;
    return round;
}

QString seconds(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 3) + " s" : QStringLiteral("failed");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == "--steps")
        return runSteps(RoundPaths(arguments[2]));

    for (const char* tool : {"unzip", "mv", "rm"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            out() << tool << " is not on the path" << Qt::endl;
            return 1;
        }
    }
    QTemporaryDir work;
    const QByteArray payload = buildPayload();
    const QString payloadZip = work.filePath("payload.zip");
    const QString packageFile = work.filePath("package.zentor");
    QFile zip(payloadZip);
    if (!zip.open(QIODevice::WriteOnly) || zip.write(payload) != payload.size())
        return 1;
    zip.close();
    if (!zentor::test::PackageBuilder().payload(payload).signature(zentor::test::generateRsaKeyPair().privatePem).writeTo(packageFile))
        return 1;

    QList<std::optional<double>> install, uninstall, steps, unzip, mv, rm, tools;
    long peakKiB = 0;
    for (int i = 0; i < rounds; ++i) {
        const Round round = runRound(app.applicationFilePath(), packageFile, payloadZip);
        install << round.install;
        uninstall << round.uninstall;
        steps << round.steps;
        unzip << round.unzip;
        mv << round.mv;
        rm << round.rm;
        tools << round.tools;
        peakKiB = std::max(peakKiB, round.peakKiB);
    }

    out() << "20,000 files, " << payload.size() / 1024 << " KiB payload; medians of " << rounds << " rounds" << Qt::endl;
    out() << "  install step        " << seconds(median(install)) << Qt::endl;
    out() << "  uninstall step      " << seconds(median(uninstall)) << Qt::endl;
    out() << "  steps together      " << seconds(median(steps)) << Qt::endl;
    out() << "  unzip -q            " << seconds(median(unzip)) << Qt::endl;
    out() << "  mv                  " << seconds(median(mv)) << Qt::endl;
    out() << "  rm -r               " << seconds(median(rm)) << Qt::endl;
    out() << "  tools together      " << seconds(median(tools)) << Qt::endl;
    out() << "  steps' peak RSS     " << peakKiB / 1024 << " MiB" << Qt::endl;
    const auto ours = median(steps);
    const auto theirs = median(tools);
    if (!ours || !theirs)
        return 1;
    const double ratio = *ours / *theirs;
    out() << "  ratio               " << QString::number(ratio, 'f', 2) << " (target <= " << ratioTarget << ")"
          << Qt::endl;
    return ratio <= ratioTarget ? 0 : 1;
}

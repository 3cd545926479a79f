// "zentor install" of one large signed package from a loopback repository,
// through the real binary, and "zentor uninstall" of it, each timed against
// what the same work costs with standard tools in the same round:
//   the floor of the work the stages must do:
//     curl -o <file> <url>              (the transfer)
//     sha512sum <file>                  (the signature's digest)
//     unzip -p <file> | sha256sum       (the content check: every entry inflated and hashed)
//     unzip -d <folder> <file>          (extracting it)
//     mv <folder>/data/InstallDirectory (putting it into place)
//   what a Debian user runs instead, on a gzip .deb of the same payload:
//     curl, sha256sum, dpkg --root=<scratch> -i (durable writes: dpkg's default)
//   and for the removal: rm -rf of the installed tree (dpkg -r for comparison).
// Targets: install at most 1.2 times the floor with a peak resident memory of
// the zentor process under 64 MiB; uninstall at most 2 times rm -rf. The
// stages of each zentor run are read from the time stamps of its log.
//
//   operation_bench [payload megabytes, default 300] [rounds, default 5]
//
// With ZENTOR_BENCH_BASELINE naming another zentor binary (an earlier build),
// each round also times that one's install and uninstall, and the two are
// compared: at most 1.05 times the baseline.

#include "debian_package.h"
#include "development_package.h"
#include "measured_child.h"
#include "stage_log.h"
#include "timed_process.h"

#include "background_server.h"
#include "registry_fill.h"
#include "repository_json.h"
#include "runner/zentor_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr double floorRatioTarget = 1.2;
constexpr double memoryTargetMegabytes = 64;
constexpr double removalRatioTarget = 2;
// A change that must not slow the install or the uninstall down, measured
// against the program before it (ZENTOR_BENCH_BASELINE).
constexpr double baselineRatioTarget = 1.05;

using ::bench::quoted;
using ::bench::secondsOf;
using zentor::bench::Stage;

// Only the lines that mark the stages: moves and removals log a line a file.
const QString loggingRules = QStringLiteral("LoggingRules=*.debug=false;zentor.main.debug=true;"
                                            "zentor.pkg.debug=true;zentor.step.download.debug=true");
const QString startMarker = QStringLiteral("zentor.main: Starting");
const QList<Stage> installStages{
    {QStringLiteral("start-up, calculation"), QStringLiteral("zentor.step.download: Downloading")},
    {QStringLiteral("download"), QStringLiteral("zentor.pkg: Downloaded")},
    {QStringLiteral("validate"), QStringLiteral("zentor.pkg: Validated")},
    {QStringLiteral("unpack"), QStringLiteral("zentor.pkg: Unpacked")},
    {QStringLiteral("locked files, uninstall (none)"),
     QStringLiteral("zentor.pkg: Uninstall stage finished, proceeding to install stage.")},
    {QStringLiteral("install"), QStringLiteral("zentor.pkg: Install stage finished.")},
    {QStringLiteral("actions"), QStringLiteral("zentor.pkg: Install actions stage finished.")},
    {QStringLiteral("clean-up"), QStringLiteral("zentor.pkg: Cleanup stage finished")},
    {QStringLiteral("shut-down"), QStringLiteral("zentor.main: Exiting with")},
};
const QList<Stage> uninstallStages{
    {QStringLiteral("start-up, calculation, locked files, actions"),
     QStringLiteral("zentor.pkg: Uninstall actions run. Uninstalling packages...")},
    {QStringLiteral("uninstall"), QStringLiteral("zentor.pkg: Uninstall stage finished, proceeding to cleanup stage.")},
    {QStringLiteral("clean-up"), QStringLiteral("zentor.pkg: Cleanup stage finished")},
    {QStringLiteral("shut-down"), QStringLiteral("zentor.main: Exiting with")},
};
// What the log cannot see: starting the process before its first line and
// ending it after its last.
const QString processRest = QStringLiteral("process start and exit");

// Seconds measured in every round, by what was measured.
class Samples {
public:
    void add(const QString& label, double seconds) { values[label].push_back(seconds); }
    double median(const QString& label) const { return ::bench::median(values.value(label)); }
    double lowest(const QString& label) const { return std::ranges::min(values.value(label)); }
    double highest(const QString& label) const { return std::ranges::max(values.value(label)); }
    int rounds(const QString& label) const { return int(values.value(label).size()); }

private:
    QMap<QString, std::vector<double>> values;
};

struct Setup {
    QString workFolder;
    QUrl repository;
    QUrl packageUrl;
    QUrl debUrl;
};

// Each part of a command list timed on its own; the total under `total`.
void timeCommands(Samples& samples, const QString& total, const QList<std::pair<QString, QString>>& commands)
{
    sync(); // what the last measurement wrote is not this one's to flush
    double sum = 0;
    for (const auto& [label, command] : commands) {
        const double seconds = secondsOf(command);
        samples.add(label, seconds);
        sum += seconds;
    }
    samples.add(total, sum);
}

// The floor of the install and rm -rf of what it installed.
void timeTools(const Setup& setup, Samples& samples)
{
    const QDir work(setup.workFolder);
    const QString file = quoted(work.filePath(QStringLiteral("tool.zentor")));
    const QString unzipped = quoted(work.filePath(QStringLiteral("tool-unzipped")));
    const QString installed = quoted(work.filePath(QStringLiteral("tool-installed")));
    // unzip warns about the container bytes around the archive and exits with
    // 1 for that alone; sha256sum's status is the pipe's.
    timeCommands(samples, QStringLiteral("floor"),
                 {{QStringLiteral("curl"), QStringLiteral("curl -sf -o %1 %2").arg(file, setup.packageUrl.toString())},
                  {QStringLiteral("sha512sum"), QStringLiteral("sha512sum %1 >/dev/null").arg(file)},
                  {QStringLiteral("unzip -p | sha256sum"),
                   QStringLiteral("unzip -p %1 2>/dev/null | sha256sum >/dev/null").arg(file)},
                  {QStringLiteral("unzip -d"),
                   QStringLiteral("{ unzip -q -o %1 -d %2 2>/dev/null; test $? -le 1; }").arg(file, unzipped)},
                  {QStringLiteral("mv"), QStringLiteral("mv %1/data/InstallDirectory %2").arg(unzipped, installed)}});
    timeCommands(samples, QStringLiteral("rm -rf"), {{QStringLiteral("rm -rf"), QStringLiteral("rm -rf %1").arg(installed)}});
    secondsOf(QStringLiteral("rm -rf %1 %2").arg(file, unzipped));
}

void timeDebian(const Setup& setup, Samples& samples)
{
    const QDir work(setup.workFolder);
    const QString root = work.filePath(QStringLiteral("dpkg-root"));
    const QString deb = work.filePath(QStringLiteral("tool.deb"));
    zentor::bench::prepareDpkgRoot(root);
    timeCommands(samples, QStringLiteral("Debian"),
                 {{QStringLiteral("curl .deb"), QStringLiteral("curl -sf -o %1 %2").arg(quoted(deb), setup.debUrl.toString())},
                  {QStringLiteral("sha256sum"), QStringLiteral("sha256sum %1 >/dev/null").arg(quoted(deb))},
                  {QStringLiteral("dpkg -i"), zentor::bench::dpkgCommand(root, QStringLiteral("-i ") + quoted(deb))}});
    timeCommands(samples, QStringLiteral("dpkg -r"),
                 {{QStringLiteral("dpkg -r"), zentor::bench::dpkgCommand(root, QStringLiteral("-r large"))}});
    // Where dpkg's time goes: the same inflating and writing without syncs
    // and without its database.
    const QString extracted = work.filePath(QStringLiteral("dpkg-deb-x"));
    timeCommands(samples, QStringLiteral("dpkg-deb -x"),
                 {{QStringLiteral("dpkg-deb -x"), QStringLiteral("dpkg-deb -x %1 %2").arg(quoted(deb), quoted(extracted))}});
    QDir(extracted).removeRecursively();
    QFile::remove(deb);
    QDir(root).removeRecursively();
}

// The zentor binary that is measured: the one just built, or another one
// (ZENTOR_BENCH_BASELINE) that it is compared with round by round.
struct Program {
    QString path;
    // "zentor", or "baseline" for the other one.
    QString label;
};

// One measured zentor run with its stages; what it cost and its peak memory.
double timeZentorRun(const zentor::support::ZentorRunner& runner, const Program& program,
                     const QStringList& arguments, const QString& label, const QList<Stage>& stages,
                     Samples& samples)
{
    sync();
    const QStringList logsBefore = zentor::bench::logFiles(runner);
    const auto run = zentor::bench::measureZentorRun(
        runner, QStringList{QStringLiteral("-c"), loggingRules} + arguments, program.path);
    if (!run || run->exitCode != 0)
        qFatal("%s %s failed", qPrintable(program.label), qPrintable(arguments.join(QLatin1Char(' '))));
    const auto seconds =
        zentor::bench::stageSeconds(zentor::bench::newLogText(runner, logsBefore), startMarker, stages);
    if (!seconds)
        qFatal("the log of zentor %s lacks a stage's line", qPrintable(arguments.join(QLatin1Char(' '))));
    samples.add(label, run->seconds);
    for (qsizetype stage = 0; stage < stages.size(); ++stage)
        samples.add(label + QStringLiteral(": ") + stages[stage].name, seconds->at(stage));
    samples.add(label + QStringLiteral(": ") + processRest,
                run->seconds - std::accumulate(seconds->cbegin(), seconds->cend(), 0.0));
    return run->peakMegabytes;
}

// Init, set-config and update as a user does, then the measured install and uninstall.
double timeZentor(const Setup& setup, const Program& program, Samples& samples)
{
    const zentor::support::ZentorRunner runner;
    QTemporaryDir folder(QDir(setup.workFolder).filePath(QStringLiteral("zentor-XXXXXX")));
    const QString installDir = folder.filePath(QStringLiteral("install"));
    const QStringList at{QStringLiteral("--installdir"), installDir};
    for (const QStringList& preparation :
         {QStringList{QStringLiteral("init")},
          QStringList{QStringLiteral("set-config"), QStringLiteral("RepositoryUrl"), setup.repository.toString()},
          QStringList{QStringLiteral("update")}}) {
        const auto prepared = zentor::bench::measureZentorRun(runner, at + preparation, program.path);
        if (!prepared || prepared->exitCode != 0)
            qFatal("%s %s failed", qPrintable(program.label), qPrintable(preparation.join(QLatin1Char(' '))));
    }
    const QString installedFile = installDir + QStringLiteral("/large/archive.bin");
    const double peak =
        timeZentorRun(runner, program, at + QStringList{QStringLiteral("install"), QStringLiteral("large")},
                      program.label + QStringLiteral(" install"), installStages, samples);
    if (!QFile::exists(installedFile))
        qFatal("%s install left no %s", qPrintable(program.label), qPrintable(installedFile));
    timeZentorRun(runner, program, at + QStringList{QStringLiteral("uninstall"), QStringLiteral("large")},
                  program.label + QStringLiteral(" uninstall"), uninstallStages, samples);
    if (QFile::exists(installedFile))
        qFatal("%s uninstall left %s", qPrintable(program.label), qPrintable(installedFile));
    return peak;
}

QByteArray repositoryMetadata(const bench::LargePackage& package)
{
    zentor::repocomm::RepositoryPackage listed = zentor::testing::sampleRepositoryPackage(
        QStringLiteral("large"), QStringLiteral("1.0.0"));
    listed.url = QUrl(QStringLiteral("large_1.0.0_any.zentor"));
    listed.downloadSize = quint64(QFile(package.path).size());
    listed.installedSize = quint64(package.payloadBytes);
    return zentor::test::repositoryMetadataJson({{listed}, std::nullopt});
}

// The Debian package of the same files, built from the package's own payload.
QString writeDebianPackage(const bench::LargePackage& package, const QString& folder)
{
    const QString unzipped = folder + QStringLiteral("/deb-unzipped");
    const QString deb = folder + QStringLiteral("/large_1.0.0_all.deb");
    secondsOf(QStringLiteral("unzip -q -o %1 -d %2 2>/dev/null; test $? -le 1")
                  .arg(quoted(package.path), quoted(unzipped)));
    zentor::bench::buildDebianPackage(QStringLiteral("large"), unzipped + QStringLiteral("/data/InstallDirectory"),
                                      package.payloadBytes,
                                      folder + QStringLiteral("/deb-staging"), deb);
    QDir(unzipped).removeRecursively();
    QDir(folder + QStringLiteral("/deb-staging")).removeRecursively();
    return deb;
}

// The median, and the spread of the rounds: the machine is shared.
void printRow(const Samples& samples, const QString& label, const QString& indent = {})
{
    std::printf("%-52s %8.3f s  (%.3f to %.3f)\n", qPrintable(indent + label), samples.median(label),
                samples.lowest(label), samples.highest(label));
}

void printStages(const Samples& samples, const QString& label, const QList<Stage>& stages)
{
    std::printf("%s, by stage (from its log):\n", qPrintable(label));
    for (const Stage& stage : stages)
        printRow(samples, label + QStringLiteral(": ") + stage.name, QStringLiteral("  "));
    printRow(samples, label + QStringLiteral(": ") + processRest, QStringLiteral("  "));
}

// Prints the ratio to the target; whether it is met.
bool printRatio(const char* what, double ratio, double target)
{
    if (target <= 0) {
        std::printf("  %s: %.2f\n", what, ratio);
        return true;
    }
    std::printf("  %s: %.2f (target <= %.2f)\n", what, ratio, target);
    return ratio <= target;
}

bool report(const Samples& samples, double peakMegabytes)
{
    const double install = samples.median(QStringLiteral("zentor install"));
    const double uninstall = samples.median(QStringLiteral("zentor uninstall"));
    printRow(samples, QStringLiteral("zentor install"));
    printRow(samples, QStringLiteral("floor"));
    for (const char* tool : {"curl", "sha512sum", "unzip -p | sha256sum", "unzip -d", "mv"})
        printRow(samples, QString::fromLatin1(tool), QStringLiteral("  "));
    printRow(samples, QStringLiteral("Debian"));
    for (const char* tool : {"curl .deb", "sha256sum", "dpkg -i"})
        printRow(samples, QString::fromLatin1(tool), QStringLiteral("  "));
    printRow(samples, QStringLiteral("dpkg-deb -x"), QStringLiteral("  (for comparison) "));
    bool met = printRatio("zentor install / floor", install / samples.median(QStringLiteral("floor")), floorRatioTarget);
    printRatio("zentor install / Debian", install / samples.median(QStringLiteral("Debian")), 0);
    std::printf("  peak memory of zentor install: %.1f MiB (target < %.0f MiB)\n", peakMegabytes, memoryTargetMegabytes);
    met = peakMegabytes < memoryTargetMegabytes && met;
    printStages(samples, QStringLiteral("zentor install"), installStages);
    std::printf("\n");
    printRow(samples, QStringLiteral("zentor uninstall"));
    printRow(samples, QStringLiteral("rm -rf"));
    printRow(samples, QStringLiteral("dpkg -r"));
    met = printRatio("zentor uninstall / rm -rf", uninstall / samples.median(QStringLiteral("rm -rf")),
                     removalRatioTarget)
        && met;
    printRatio("zentor uninstall / dpkg -r", uninstall / samples.median(QStringLiteral("dpkg -r")), 0);
    printStages(samples, QStringLiteral("zentor uninstall"), uninstallStages);
    if (samples.rounds(QStringLiteral("baseline install")) > 0) {
        std::printf("\nThe baseline program, in the same rounds:\n");
        for (const char* command : {"install", "uninstall"}) {
            const QString baseline = QStringLiteral("baseline ") + QLatin1String(command);
            printRow(samples, baseline);
            const QList<Stage>& stages = QLatin1String(command) == QLatin1String("install") ? installStages
                                                                                             : uninstallStages;
            printStages(samples, baseline, stages);
            const QString measured = QStringLiteral("zentor ") + QLatin1String(command);
            const QString ratio = measured + QStringLiteral(" / ") + baseline;
            met = printRatio(qPrintable(ratio), samples.median(measured) / samples.median(baseline),
                             baselineRatioTarget)
                && met;
        }
    }
    std::printf("(medians of %d rounds)\n%s\n", samples.rounds(QStringLiteral("floor")),
                met ? "all targets met" : "a target was missed");
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qint64 megabytes = arguments.size() > 1 ? arguments.value(1).toLongLong() : 300;
    const int rounds = arguments.size() > 2 ? arguments.value(2).toInt() : 5;

    QTemporaryDir folder;
    const bench::LargePackage package = bench::writeDevelopmentSignedPackage(folder.path(), megabytes);
    const QString deb = writeDebianPackage(package, folder.path());
    std::printf("package: %lld bytes, .deb: %lld bytes, %lld files, %lld bytes uncompressed\n",
                static_cast<long long>(QFile(package.path).size()), static_cast<long long>(QFile(deb).size()),
                static_cast<long long>(package.fileCount), static_cast<long long>(package.payloadBytes));
    std::fflush(stdout);

    const QByteArray metadata = repositoryMetadata(package);
    const zentor::test::BackgroundServer server([&](zentor::test::LoopbackServer& loopback) {
        loopback.serveBytes(QStringLiteral("/repo/zentor-metadata.json"), metadata);
        loopback.serveFile(QStringLiteral("/repo/large_1.0.0_any.zentor"), package.path);
        loopback.serveFile(QStringLiteral("/debian/large_1.0.0_all.deb"), deb);
    });
    const Setup setup{folder.path(), server.url(QStringLiteral("/repo/")),
                      server.url(QStringLiteral("/repo/large_1.0.0_any.zentor")),
                      server.url(QStringLiteral("/debian/large_1.0.0_all.deb"))};

    Samples warmUp; // the first round fills the page cache for everybody
    timeTools(setup, warmUp);
    const Program built{zentor::support::ZentorRunner::programPath(), QStringLiteral("zentor")};
    const QString baselinePath = qEnvironmentVariable("ZENTOR_BENCH_BASELINE");
    Samples samples;
    double peakMegabytes = 0;
    for (int round = 0; round < rounds; ++round) {
        timeTools(setup, samples);
        timeDebian(setup, samples);
        // Taking turns at going first: neither has the other's page cache for itself.
        const bool baselineFirst = !baselinePath.isEmpty() && round % 2 == 0;
        if (baselineFirst)
            timeZentor(setup, {baselinePath, QStringLiteral("baseline")}, samples);
        peakMegabytes = std::max(peakMegabytes, timeZentor(setup, built, samples));
        if (!baselinePath.isEmpty() && !baselineFirst)
            timeZentor(setup, {baselinePath, QStringLiteral("baseline")}, samples);
        std::printf("round %d of %d done\n", round + 1, rounds);
        std::fflush(stdout);
    }
    return report(samples, peakMegabytes) ? 0 : 1;
}

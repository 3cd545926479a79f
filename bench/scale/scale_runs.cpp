/*
 * Runs one scale case. It writes the list's metadata and the two sqlite3 scripts into a fresh case
 * folder, serves the metadata over the loopback server, then drives zentor and the peer tools
 * through rounds of measurements. CaseRunner collects the samples: each round makes a new
 * installation and runs init, set-config, two updates and the lookups in a fixed order, because
 * the second update needs the list stored by the first and the lookups need the registry. The
 * install and check cases then reuse the last round's installation. Any failed run ends the
 * program with qFatal rather than leaving a gap in the samples.
 */
#include "scale_runs.h"

#include "debian_package.h"
#include "measured_child.h"
#include "offered_list.h"
#include "small_packages.h"
#include "timed_process.h"

#include "background_server.h"
#include "registry/package_registry.h"
#include "sqlite3_workload.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace zentor::bench {

QString ScaleCase::name() const
{
    // For example: "10000 offered (and the small ones), plain dependencies".
    return QStringLiteral("%1 offered (and the small ones), %2 dependencies")
        .arg(size)
        .arg(constrained ? "constrained" : "plain");
}

double Samples::median(const QString& label) const
{
    // value() gives an empty vector for a label never added, which yields NaN; the report reads
    // NaN as not measured.
    std::vector<double> sorted = values.value(label);
    if (sorted.empty())
        return NAN;
    std::sort(sorted.begin(), sorted.end());
    // Takes the upper middle for even counts, with no averaging: {1, 2, 3, 4} gives 3, and three
    // rounds give the middle one.
    return sorted[sorted.size() / 2];
}

namespace label {
// These strings are the keys shared by the runs and the report, so the same count must always
// produce the same text.
QString install(int count) { return QStringLiteral("install %1").arg(count); }
QString uninstall(int count) { return QStringLiteral("uninstall %1").arg(count); }
QString dpkgInstall(int count) { return QStringLiteral("dpkg -i %1").arg(count); }
QString dpkgRemove(int count) { return QStringLiteral("dpkg -r %1").arg(count); }
QString check(int installed) { return QStringLiteral("check %1").arg(installed); }
QString dpkgVerify(int installed) { return QStringLiteral("dpkg --verify %1").arg(installed); }
} // namespace label

namespace {

QString sqlite3Tool()
{
    // The static lookup happens once per process; each later call only repeats the empty check.
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        qFatal("sqlite3 is not on the path");
    return tool;
}

QStringList smallNames(int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << OfferedList::smallName(k);
    return names;
}

// One case's runs of zentor and the tools, each added to the samples.
class CaseRunner {
public:
    CaseRunner(const ScaleSettings& settings, const OfferedList& list, const SmallPackages& small,
               const QUrl& repository, const QUrl& metadata, const QString& folder)
        : settings(settings), list(list), small(small), repository(repository), metadata(metadata), folder(folder)
    {
    }

    void round()
    {
        // Replacing the pointer deletes the previous round's directory, and each round starts from
        // a new empty installation, so the first update fills an empty registry.
        installation = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/zentor-XXXXXX"));
        zentor({QStringLiteral("init")});
        zentor({QStringLiteral("set-config"), QStringLiteral("RepositoryUrl"), repository.toString()});
        measure(label::update, label::updateMemory, {QStringLiteral("update")});
        // The second update runs over the list the first one stored, which pairs with the sqlite3
        // replace script as the first update pairs with the load script.
        measure(label::updateAgain, label::updateAgainMemory, {QStringLiteral("update")});
        const QString registry = installDir() + QStringLiteral("/zentor.registry");
        measure(label::searchAll, label::searchAllMemory,
                {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("search")});
        // The query is passed as an argument, so sqlite3 runs it once against the registry that
        // zentor just filled.
        tool(label::sqlite3Select, {}, sqlite3Tool(), {QStringLiteral("-bail"), registry, searchFieldsQuery()});
        measure(label::searchOne, {}, {QStringLiteral("search"), list.onePackage()});
        measure(label::show, {}, {QStringLiteral("show"), list.onePackage()});
        // A walk that meets a constrained dependency ends with failure: that
        // is the command's answer, and its cost is measured all the same.
        measure(label::calculate, {}, {QStringLiteral("calculate"), QStringLiteral("install"), list.onePackage()},
                list.constrained() ? 1 : 0);
        measure(label::version, {}, {QStringLiteral("--version")});
        tool(label::integrityCheck, {}, sqlite3Tool(), {QStringLiteral("-bail"), registry, "PRAGMA integrity_check;"});
        // The peers run after zentor in every round, so each round adds samples for both sides.
        measurePeers();
    }

    void installCases(int count)
    {
        const QStringList names = smallNames(count);
        const QString root = folder + QStringLiteral("/dpkg-root");
        QStringList debs;
        // The .deb paths are quoted because they go into one shell command line.
        for (int k = 0; k < count; ++k)
            debs << ::bench::quoted(small.debFile(k));
        for (int round = 0; round < settings.rounds; ++round) {
            // Uninstalling right after installing leaves the installation as it was, so every
            // round starts alike.
            measure(label::install(count), {}, QStringList{QStringLiteral("install")} + names);
            measure(label::uninstall(count), {}, QStringList{QStringLiteral("uninstall")} + names);
            // The dpkg root is prepared again each round before dpkg installs into it.
            prepareDpkgRoot(root);
            samples.add(label::dpkgInstall(count),
                        ::bench::secondsOf(dpkgCommand(root, QStringLiteral("-i ") + debs.join(QLatin1Char(' ')))));
            samples.add(label::dpkgRemove(count),
                        ::bench::secondsOf(dpkgCommand(root, QStringLiteral("-r ") + names.join(QLatin1Char(' ')))));
        }
        // The scratch root is removed once all rounds are done.
        QDir(root).removeRecursively();
    }

    void checkCases(int installed)
    {
        const QStringList names = smallNames(installed);
        // Setup runs through zentor() rather than measure(), so it adds no sample.
        zentor(QStringList{QStringLiteral("install")} + names);
        const QString root = folder + QStringLiteral("/dpkg-root");
        prepareDpkgRoot(root);
        QStringList debs;
        for (int k = 0; k < installed; ++k)
            debs << ::bench::quoted(small.debFile(k));
        ::bench::secondsOf(dpkgCommand(root, QStringLiteral("-i ") + debs.join(QLatin1Char(' '))));
        for (int round = 0; round < settings.rounds; ++round) {
            measure(label::check(installed), {}, {QStringLiteral("check")});
            samples.add(label::dpkgVerify(installed), ::bench::secondsOf(dpkgCommand(root, QStringLiteral("--verify"))));
        }
        // Uninstalling restores an installation with none of the small packages, so the next check
        // count starts from the same state.
        zentor(QStringList{QStringLiteral("uninstall")} + names);
        QDir(root).removeRecursively();
    }

    Samples samples;

private:
    QString installDir() const { return installation->filePath(QStringLiteral("install")); }

    // A run whose exit status is above the accepted one stops the benchmark.
    std::optional<MeasuredRun> zentor(const QStringList& arguments, int acceptedExitCode = 0)
    {
        // --installdir comes first, so every command acts on this round's installation.
        const std::optional<MeasuredRun> run = measureZentorRun(
            runner, QStringList{QStringLiteral("--installdir"), installDir()} + arguments, settings.program);
        // Any exit code up to the accepted one passes, and a missing run is fatal; only the first
        // three arguments are printed, which keeps long install lists out of the message.
        if (!run || run->exitCode > acceptedExitCode)
            qFatal("zentor %s failed", qPrintable(arguments.mid(0, 3).join(QLatin1Char(' '))));
        return run;
    }

    void measure(const QString& timeLabel, const QString& memoryLabel, const QStringList& arguments,
                 int acceptedExitCode = 0)
    {
        const std::optional<MeasuredRun> run = zentor(arguments, acceptedExitCode);
        // run holds a value here, because zentor() ends the program otherwise.
        samples.add(timeLabel, run->seconds);
        if (!memoryLabel.isEmpty())
            samples.add(memoryLabel, run->peakMegabytes);
    }

    void tool(const QString& timeLabel, const QString& memoryLabel, const QString& program,
              const QStringList& arguments, const QString& standardInput = {})
    {
        // Unlike zentor(), any nonzero exit code of a tool is fatal.
        const std::optional<MeasuredRun> run = measureProgram(program, arguments, standardInput);
        if (!run || run->exitCode != 0)
            qFatal("%s failed", qPrintable(program));
        samples.add(timeLabel, run->seconds);
        if (!memoryLabel.isEmpty())
            samples.add(memoryLabel, run->peakMegabytes);
    }

    // curl fetching the metadata, and sqlite3 loading the same rows into a
    // registry of its own, then replacing them.
    void measurePeers()
    {
        const QString fetched = folder + QStringLiteral("/fetched.json");
        // --fail makes curl exit nonzero on an HTTP error; the fetched file is removed right away,
        // because only the download is measured.
        tool(label::curl, label::curlMemory, QStandardPaths::findExecutable(QStringLiteral("curl")),
             {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--output"), fetched,
              metadata.toString()});
        QFile::remove(fetched);
        const QString registry = folder + QStringLiteral("/sqlite3.registry");
        // A new registry each round means load.sql inserts into empty tables, and replace.sql then
        // deletes and inserts the same rows, just as the two zentor updates do.
        if (!registry::PackageRegistry::create(registry, QStringLiteral("win32-release-amd64")))
            qFatal("cannot create %s", qPrintable(registry));
        tool(label::sqlite3Load, label::sqlite3LoadMemory, sqlite3Tool(), {QStringLiteral("-bail"), registry},
             folder + QStringLiteral("/load.sql"));
        tool(label::sqlite3Replace, label::sqlite3ReplaceMemory, sqlite3Tool(), {QStringLiteral("-bail"), registry},
             folder + QStringLiteral("/replace.sql"));
        // The registry is removed, so the next round creates it from scratch.
        QFile::remove(registry);
    }

    const ScaleSettings& settings;
    const OfferedList& list;
    const SmallPackages& small;
    const QUrl repository;
    const QUrl metadata;
    const QString folder;
    const support::ZentorRunner runner;
    std::unique_ptr<QTemporaryDir> installation;
};

} // namespace

Samples measureCase(const ScaleSettings& settings, const OfferedList& list, const SmallPackages& small,
                    const test::BackgroundServer& server, const QString& workFolder)
{
    // The case folder, with both scripts and the metadata, is deleted when this function returns.
    QTemporaryDir folder(workFolder + QStringLiteral("/case-XXXXXX"));
    std::printf("writing the metadata of %d packages and the tools' scripts...\n", list.size());
    std::fflush(stdout);
    const QString metadataPath = folder.filePath(QStringLiteral("zentor-metadata.json"));
    list.writeMetadata(metadataPath);
    // load.sql has only the inserts; replace.sql, below, puts deleteStaleScript before them.
    list.writeSqlite3Script(folder.filePath(QStringLiteral("load.sql")), false);
    list.writeSqlite3Script(folder.filePath(QStringLiteral("replace.sql")), true);
    // The metadata is served under /repo/, next to the small package files that main serves there.
    server.withServer([&](test::LoopbackServer& loopback) {
        loopback.serveFile(QStringLiteral("/repo/zentor-metadata.json"), metadataPath);
    });

    CaseRunner runner(settings, list, small, server.url(QStringLiteral("/repo/")),
                      server.url(QStringLiteral("/repo/zentor-metadata.json")), folder.path());
    for (int round = 0; round < settings.rounds; ++round) {
        runner.round();
        std::printf("round %d of %d done\n", round + 1, settings.rounds);
        std::fflush(stdout);
    }
    // The install cases run after all rounds, on the installation the last round left.
    for (const int count : settings.installCounts) {
        runner.installCases(count);
        std::printf("install of %d done\n", count);
        std::fflush(stdout);
    }
    // The check cases follow the install cases, which uninstalled everything they installed.
    for (const int installed : settings.checkCounts)
        runner.checkCases(installed);
    return runner.samples;
}

} // namespace zentor::bench

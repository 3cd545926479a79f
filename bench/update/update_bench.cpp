// "zentor update" against a loopback repository of 20,000 packages, first
// into an empty registry and then again over the stored list, each timed
// against the same work done by standard tools in the same run: fetching the
// metadata file with curl, and loading (or replacing) the same rows with the
// sqlite3 command-line tool in one transaction. Target: each update at most
// 3 times the tools' time. Then "zentor search" and "zentor show" over that
// registry, each to answer in under 0.2 s. Every figure is the median of a
// few rounds. Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/update/update_bench
#include "background_server.h"
#include "registry/package_registry.h"
#include "registry_fill.h"
#include "repository_json.h"
#include "runner/zentor_runner.h"
#include "sqlite3_workload.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using zentor::bench::median;
using zentor::bench::timeProgram;
using zentor::bench::timeZentor;

namespace {

constexpr int listSize = 20000;
constexpr int rounds = 3;
constexpr double updateRatioTarget = 3.0;
constexpr double queryTarget = 0.2;

struct Round {
    std::optional<double> firstUpdate, secondUpdate, curl, sqlite3Load, sqlite3Replace, search, show;
};

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool prepareInstallation(const zentor::support::ZentorRunner& runner, const QString& installDir, const QUrl& repository)
{
    return timeZentor(runner, {"--installdir", installDir, "init"})
        && timeZentor(runner, {"--installdir", installDir, "set-config", "RepositoryUrl", repository.toString()});
}

// The same rows loaded by the sqlite3 tool into a registry of its own, then replaced.
void timeSqlite3(const QString& directory, const std::vector<zentor::repocomm::RepositoryPackage>& packages,
                 Round& round)
{
    const QString path = directory + "/sqlite3.registry";
    if (!zentor::registry::PackageRegistry::create(path, "win32-release-amd64"))
        return;
    const QString load = zentor::bench::registerScript(packages);
    round.sqlite3Load = zentor::bench::runInSqlite3(path, load);
    round.sqlite3Replace = zentor::bench::runInSqlite3(path, zentor::bench::deleteStaleScript() + load);
}

Round runRound(const zentor::support::ZentorRunner& runner, const QUrl& repository, const QUrl& metadataFile,
               const std::vector<zentor::repocomm::RepositoryPackage>& packages)
{
    Round round;
    QTemporaryDir directory;
    const QString installDir = directory.filePath("install");
    if (!prepareInstallation(runner, installDir, repository))
        return round;
    round.firstUpdate = timeZentor(runner, {"--installdir", installDir, "update"});
    round.secondUpdate = timeZentor(runner, {"--installdir", installDir, "update"});
    round.search = timeZentor(runner, {"--installdir", installDir, "search", "pkg-12345"});
    round.show = timeZentor(runner, {"--installdir", installDir, "show", "pkg-12345"});
    round.curl = timeProgram(QStandardPaths::findExecutable("curl"),
                             {"--silent", "--fail", "--output", directory.filePath("metadata.json"),
                              metadataFile.toString()});
    timeSqlite3(directory.path(), packages, round);
    return round;
}

QString seconds(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 3) + " s" : QStringLiteral("failed");
}

// Prints one update's comparison; whether it met the target.
bool reportUpdate(const QString& title, const std::optional<double>& zentor, const std::optional<double>& curl,
                  const std::optional<double>& sqlite3)
{
    out() << title << ": zentor " << seconds(zentor) << "; curl " << seconds(curl) << " + sqlite3 "
          << seconds(sqlite3);
    if (!zentor || !curl || !sqlite3) {
        out() << "\n";
        return false;
    }
    const double ratio = *zentor / (*curl + *sqlite3);
    out() << " = " << seconds(*curl + *sqlite3) << "; ratio " << QString::number(ratio, 'f', 2) << " (target <= "
          << updateRatioTarget << ")\n";
    return ratio <= updateRatioTarget;
}

bool reportQuery(const QString& title, const std::optional<double>& time)
{
    out() << title << ": " << seconds(time) << " (target < " << queryTarget << " s)\n";
    return time && *time < queryTarget;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::vector<zentor::repocomm::RepositoryPackage> packages =
        zentor::testing::repositoryPackageList(listSize);
    const QByteArray metadata =
        zentor::test::repositoryMetadataJson({QVector<zentor::repocomm::RepositoryPackage>(packages.begin(),
                                                                                              packages.end()),
                                              std::nullopt});
    const zentor::test::BackgroundServer server(
        [&](zentor::test::LoopbackServer& loopback) { loopback.serveBytes("/repo/zentor-metadata.json", metadata); });
    const zentor::support::ZentorRunner runner;

    out() << listSize << " packages, " << metadata.size() / 1024 << " KiB of metadata, median of " << rounds
          << " rounds\n";
    out().flush();
    QList<Round> results;
    for (int round = 0; round < rounds; ++round)
        results << runRound(runner, server.url("/repo/"), server.url("/repo/zentor-metadata.json"), packages);

    const auto medianOf = [&](std::optional<double> Round::*member) {
        QList<std::optional<double>> values;
        for (const Round& round : results)
            values << round.*member;
        return median(values);
    };
    bool met = reportUpdate("update into an empty registry", medianOf(&Round::firstUpdate), medianOf(&Round::curl),
                            medianOf(&Round::sqlite3Load));
    met = reportUpdate("update over the stored list", medianOf(&Round::secondUpdate), medianOf(&Round::curl),
                       medianOf(&Round::sqlite3Replace))
        && met;
    met = reportQuery("search", medianOf(&Round::search)) && met;
    met = reportQuery("show", medianOf(&Round::show)) && met;
    out() << (met ? "all targets met\n" : "a target was missed\n");
    return met ? 0 : 1;
}

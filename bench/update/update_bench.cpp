// "zentor update" against a loopback repository of 20,000 packages, first
// into an empty registry and then again over the stored list, each timed
// against the same work done by standard tools in the same run: fetching the
// metadata file with curl, and loading (or replacing) the same rows with the
// sqlite3 command-line tool in one transaction. Then the queries over that
// registry: "search" of every package, in plain text and in JSON, against
// sqlite3 reading the same fields of every package in one joined query; and
// "show" of one package and a search that finds one, against what opening
// costs anyway (starting zentor for "--version" plus sqlite3 checking the
// registry's integrity). Target: each at most 3 times the tools' time. Every
// figure is the median of a few rounds. Run: build with -DZENTOR_BUILD_BENCH=ON
// (the tests may be off), then build/bench/update/update_bench
#include "background_server.h"
#include "registry/package_registry.h"
#include "registry_fill.h"
#include "repository_json.h"
#include "runner/zentor_runner.h"
#include "sqlite3_workload.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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
constexpr double ratioTarget = 3.0;
// One offered package, found by name and by a search for it.
const QString onePackage = QStringLiteral("pkg-12345");

struct Round {
    std::optional<double> firstUpdate, secondUpdate, curl, sqlite3Load, sqlite3Replace;
    std::optional<double> searchAll, searchAllJson, sqlite3Select;
    std::optional<double> show, searchOne, version, integrityCheck;
    // A search that finds the registry's readable copy missing, and so makes
    // it at its end; the copy's size.
    std::optional<double> searchOneMakingTheCopy;
    std::optional<double> copyKiB;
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

// The queries over the registry that the updates left, each next to the
// tools' time for the same or the unavoidable work.
void timeQueries(const zentor::support::ZentorRunner& runner, const QString& installDir, Round& round)
{
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    const QString registry = installDir + "/zentor.registry";
    round.searchAll = timeZentor(runner, {"--installdir", installDir, "search"});
    round.searchAllJson = timeZentor(runner, {"--format", "json", "--installdir", installDir, "search"});
    round.sqlite3Select = timeProgram(sqlite3, {"-bail", registry, zentor::bench::searchFieldsQuery()});
    round.show = timeZentor(runner, {"--installdir", installDir, "show", onePackage});
    round.searchOne = timeZentor(runner, {"--installdir", installDir, "search", onePackage});
    round.version = timeZentor(runner, {"--version"});
    round.integrityCheck = timeProgram(sqlite3, {"-bail", registry, "PRAGMA integrity_check;"});
    const QString copy = registry + ".readable";
    if (QFile::remove(copy)) {
        round.searchOneMakingTheCopy = timeZentor(runner, {"--installdir", installDir, "search", onePackage});
        if (QFileInfo::exists(copy))
            round.copyKiB = QFileInfo(copy).size() / 1024.0;
    }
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
    timeQueries(runner, installDir, round);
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

std::optional<double> sum(const std::optional<double>& a, const std::optional<double>& b)
{
    return a && b ? std::optional(*a + *b) : std::nullopt;
}

// Prints one comparison; whether it met the target.
bool report(const QString& title, const std::optional<double>& zentor, const QString& tools,
            const std::optional<double>& toolsTime)
{
    out() << title << ": zentor " << seconds(zentor) << "; " << tools << " " << seconds(toolsTime);
    if (!zentor || !toolsTime) {
        out() << "\n";
        return false;
    }
    const double ratio = *zentor / *toolsTime;
    out() << "; ratio " << QString::number(ratio, 'f', 2) << " (target <= " << ratioTarget << ")\n";
    return ratio <= ratioTarget;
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
    const auto curl = medianOf(&Round::curl);
    bool met = report("update into an empty registry", medianOf(&Round::firstUpdate), "curl + sqlite3",
                      sum(curl, medianOf(&Round::sqlite3Load)));
    met = report("update over the stored list", medianOf(&Round::secondUpdate), "curl + sqlite3",
                 sum(curl, medianOf(&Round::sqlite3Replace)))
        && met;
    const auto select = medianOf(&Round::sqlite3Select);
    met = report("search of every package", medianOf(&Round::searchAll), "sqlite3 select", select) && met;
    met = report("search of every package, JSON", medianOf(&Round::searchAllJson), "sqlite3 select", select) && met;
    const auto opening = sum(medianOf(&Round::version), medianOf(&Round::integrityCheck));
    met = report("show " + onePackage, medianOf(&Round::show), "--version + integrity check", opening) && met;
    met = report("search " + onePackage, medianOf(&Round::searchOne), "--version + integrity check", opening) && met;
    // Without a target: what a run that changed the registry adds at its end.
    const auto making = medianOf(&Round::searchOneMakingTheCopy);
    const auto searchOne = medianOf(&Round::searchOne);
    const auto copyKiB = medianOf(&Round::copyKiB);
    out() << "readable copy of the registry, " << (copyKiB ? QString::number(*copyKiB, 'f', 0) : QStringLiteral("?"))
          << " KiB: search " << onePackage << " that makes it " << seconds(making) << ", one that does not "
          << seconds(searchOne) << "\n";
    out() << (met ? "all targets met\n" : "a target was missed\n");
    return met ? 0 : 1;
}

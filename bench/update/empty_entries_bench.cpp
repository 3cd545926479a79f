// "zentor update" of two repositories, one with a small ordinary list and one
// whose list is nothing but empty entries ({"packages": [{}, {}, ...]}), 16,
// 64 and 256 MiB of them, against the same update without that list. What a
// list costs is bounded by the packages it keeps: the update with such a list
// stays within a few MiB of the update without it, and its time within what
// fetching the list with curl adds. Target: peak memory at most 32 MiB above
// the update without the list, time at most 3 times curl's time for the list
// plus the update without it. Every figure is the median of a few rounds.
// Run: build with -DZENTOR_BUILD_BENCH=ON (the tests may be off), then
// build/bench/update/empty_entries_bench
#include "background_server.h"
#include "registry_fill.h"
#include "repository_json.h"
#include "runner/zentor_runner.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

using zentor::bench::median;
using zentor::bench::MeasuredRun;

constexpr int rounds = 3;
constexpr int orderedPackages = 100;
constexpr double memoryTargetMebibytes = 32;
constexpr double timeRatioTarget = 3.0;
const QList<int> listMebibytes{16, 64, 256};

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QByteArray emptyEntries(int mebibytes)
{
    const int count = mebibytes * 1024 * 1024 / 3;
    return "{\"packages\": [" + QByteArray("{},").repeated(count - 1) + "{}]}";
}

// One update of a fresh installation that lists the repositories.
std::optional<MeasuredRun> measureUpdate(const zentor::support::ZentorRunner& runner, const QStringList& repositories)
{
    QTemporaryDir directory;
    const QString installDir = directory.filePath("install");
    const QStringList setRepositories =
        QStringList{"--installdir", installDir, "set-config", "RepositoryUrl"} + repositories;
    if (!zentor::bench::timeZentor(runner, {"--installdir", installDir, "init"})
        || !zentor::bench::timeZentor(runner, setRepositories))
        return std::nullopt;
    return zentor::bench::measureZentor(runner, {"--installdir", installDir, "update"});
}

struct Figures {
    std::optional<double> seconds;
    std::optional<double> peakMebibytes;
};

Figures medianUpdate(const zentor::support::ZentorRunner& runner, const QStringList& repositories)
{
    QList<std::optional<double>> seconds;
    QList<std::optional<double>> peaks;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<MeasuredRun> run = measureUpdate(runner, repositories);
        seconds << (run ? std::optional(run->seconds) : std::nullopt);
        peaks << (run ? std::optional(run->peakMegabytes) : std::nullopt);
    }
    return {median(seconds), median(peaks)};
}

std::optional<double> medianCurl(const QUrl& file)
{
    QTemporaryDir directory;
    QList<std::optional<double>> seconds;
    for (int round = 0; round < rounds; ++round)
        seconds << zentor::bench::timeProgram(QStandardPaths::findExecutable("curl"),
                                              {"--silent", "--fail", "--output", directory.filePath("list.json"),
                                               file.toString()});
    return median(seconds);
}

QString figure(const std::optional<double>& value, const char* unit)
{
    return value ? QString::number(*value, 'f', *unit == 's' ? 3 : 1) + " " + unit : QStringLiteral("failed");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::vector<zentor::repocomm::RepositoryPackage> packages =
        zentor::testing::repositoryPackageList(orderedPackages);
    const QByteArray ordinary = zentor::test::repositoryMetadataJson(
        {QVector<zentor::repocomm::RepositoryPackage>(packages.begin(), packages.end()), std::nullopt});
    const zentor::test::BackgroundServer server([&](zentor::test::LoopbackServer& loopback) {
        loopback.serveBytes("/ordinary/zentor-metadata.json", ordinary);
        for (const int mebibytes : listMebibytes)
            loopback.serveBytes(QStringLiteral("/empty-%1/zentor-metadata.json").arg(mebibytes), emptyEntries(mebibytes));
    });
    const zentor::support::ZentorRunner runner;
    const QString ordinaryUrl = server.url("/ordinary/").toString();

    out() << "update of " << orderedPackages << " packages, and of lists of empty entries beside them; median of "
          << rounds << " rounds\n";
    const Figures alone = medianUpdate(runner, {ordinaryUrl});
    out() << "without the list: " << figure(alone.seconds, "s") << ", peak " << figure(alone.peakMebibytes, "MiB")
          << "\n";
    out().flush();
    bool met = alone.seconds && alone.peakMebibytes;
    for (const int mebibytes : listMebibytes) {
        const QString folder = QStringLiteral("/empty-%1/").arg(mebibytes);
        const Figures with = medianUpdate(runner, {ordinaryUrl, server.url(folder).toString()});
        const std::optional<double> curl = medianCurl(server.url(folder + "zentor-metadata.json"));
        out() << mebibytes << " MiB of empty entries: " << figure(with.seconds, "s") << ", peak "
              << figure(with.peakMebibytes, "MiB") << "; curl fetches the list in " << figure(curl, "s") << "\n";
        out().flush();
        met = met && with.seconds && with.peakMebibytes && curl
              && *with.peakMebibytes <= *alone.peakMebibytes + memoryTargetMebibytes
              && *with.seconds <= timeRatioTarget * (*curl + *alone.seconds);
    }
    out() << (met ? "all targets met\n" : "a target was missed\n");
    return met ? 0 : 1;
}

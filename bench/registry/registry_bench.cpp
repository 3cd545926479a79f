// Registering, deleting and replacing a repository list of 20,000 packages (two titles,
// two descriptions, three dependencies each), timed against the same SQL work
// done by the sqlite3 command-line tool in one transaction on an identical
// registry. The "ratio" counter is zentor's time over the tool's; the target is
// at most 3. Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/registry/registry_bench
#include "sqlite3_workload.h"

#include "registry/package_registry.h"
#include "registry_fill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

using zentor::registry::PackageRegistry;

namespace {

// The benchmark names below spell this size out as "/20000" and do not follow a change to it.
constexpr int listSize = 20000;

PackageRegistry newRegistry(const QString& path)
{
    auto created = PackageRegistry::create(path, QStringLiteral("win32-release-amd64"));
    if (!created)
        qFatal("Cannot create a registry: %s", qPrintable(created.error().message));
    return *created;
}

// Wall-clock seconds of `work` alone, converted from nanoseconds. A false result aborts the whole
// program, so a failed call is never reported as a fast one.
double secondsOf(const std::function<bool()>& work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        qFatal("The registry failed at its work.");
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Times zentor and the sqlite3 tool on registries prepared alike by prepare.
void compare(benchmark::State& state, const std::function<void(PackageRegistry&)>& prepare,
             const std::function<bool(PackageRegistry&)>& work, const QString& sqlite3Statements)
{
    double zentorTotal = 0;
    double sqlite3Total = 0;
    for (auto _ : state) {
        // A fresh folder each iteration means both registries start empty, and it is deleted with
        // both files at the end of the iteration.
        QTemporaryDir dir;
        {
            PackageRegistry registry = newRegistry(dir.filePath(QStringLiteral("zentor.registry")));
            prepare(registry);
            const double seconds = secondsOf([&] { return work(registry); });
            // Only zentor's time becomes the reported manual time; the tool's time appears only in
            // the counters.
            state.SetIterationTime(seconds);
            zentorTotal += seconds;
        }
        const QString toolPath = dir.filePath(QStringLiteral("sqlite3.registry"));
        {
            // The tool's file is filled by zentor's own code, and the scope closes the registry
            // before sqlite3 opens the file, so both runs start from the same content. This
            // preparation is untimed.
            PackageRegistry registry = newRegistry(toolPath);
            prepare(registry);
        }
        const std::optional<double> seconds = zentor::bench::runInSqlite3(toolPath, sqlite3Statements);
        if (!seconds) {
            // The return skips the counters, so a failed run reports none.
            state.SkipWithError("the sqlite3 tool failed");
            return;
        }
        sqlite3Total += *seconds;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["zentor_s"] = zentorTotal / runs;
    state.counters["sqlite3_s"] = sqlite3Total / runs;
    // With equal iteration counts, the ratio of totals equals the ratio of means. For example, 0.9
    // s against 0.3 s gives 3, the target's limit.
    state.counters["ratio"] = zentorTotal / sqlite3Total;
}

const std::vector<zentor::repocomm::RepositoryPackage>& firstList()
{
    // The list is built once on the first call and shared by every iteration and benchmark after
    // that.
    static const auto packages = zentor::testing::repositoryPackageList(listSize, QStringLiteral("old"));
    return packages;
}

const std::vector<zentor::repocomm::RepositoryPackage>& secondList()
{
    static const auto packages = zentor::testing::repositoryPackageList(listSize, QStringLiteral("new"));
    return packages;
}

void registerList(benchmark::State& state)
{
    // The script argument is evaluated before compare runs, so building the first list happens
    // outside the timed work.
    compare(
        state, [](PackageRegistry&) {},
        [](PackageRegistry& registry) {
            return registry.registerRepositoryPackages(firstList()).has_value();
        },
        zentor::bench::registerScript(firstList()));
}

void deleteList(benchmark::State& state)
{
    // Registering the first list is preparation and is untimed; the work succeeds when the
    // deletion's result tests false.
    compare(
        state,
        [](PackageRegistry& registry) {
            if (!registry.registerRepositoryPackages(firstList()))
                qFatal("Cannot register the first list.");
        },
        [](PackageRegistry& registry) { return !registry.deleteStaleRepositoryPackages(); },
        zentor::bench::deleteStaleScript());
}

void replaceList(benchmark::State& state)
{
    compare(
        state,
        [](PackageRegistry& registry) {
            if (!registry.registerRepositoryPackages(firstList()))
                qFatal("Cannot register the first list.");
        },
        [](PackageRegistry& registry) {
            // If the deletion fails, the second registration does not run. The sqlite3 script
            // joins the same two steps in the same order.
            return !registry.deleteStaleRepositoryPackages()
                && registry.registerRepositoryPackages(secondList()).has_value();
        },
        zentor::bench::deleteStaleScript() + zentor::bench::registerScript(secondList()));
}

} // namespace

// UseManualTime reports the SetIterationTime values, which are zentor's times; Iterations(3) fixes
// each benchmark at three rounds.
BENCHMARK(registerList)->Name("RegisterRepositoryPackages/20000")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(deleteList)->Name("DeleteStaleRepositoryPackages/20000")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceList)->Name("ReplaceRepositoryPackages/20000")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The exit status is 0 whatever the ratio, so the target of 3 is only reported, never enforced
// here.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

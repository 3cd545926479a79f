// Who holds the 20,000 files of a large package: registering them with a
// detector, and one query on the live process table with no holder and with
// 50 holders. Run: build with
// -DZENTOR_BUILD_BENCH=ON, then build/bench/locked_files/locked_files_bench
#include "platform/process.h"
#include "util/locked_files_detector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int fileCount = 20000;

// A package's worth of files, in folders of a hundred.
class LargePackage {
public:
    // n / 100 picks the folder, so file 12345 goes into dir123; the files are created empty.
    LargePackage()
    {
        for (int n = 0; n < fileCount; ++n) {
            const QString path = folder.filePath(QStringLiteral("dir%1/file%2.dll").arg(n / 100).arg(n));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("Cannot write %s", qPrintable(path));
            files.append(path);
        }
    }

    // The temporary folder and every file in it are removed when this object is destroyed; the
    // shared instance lives until the program exits.
    QTemporaryDir folder;
    QStringList files;
};

// Processes that each hold one file of the package as their standard input.
class Holders {
public:
    // Holders are spread evenly over the list. With 50 holders and 20,000 files, the step is 400,
    // so they hold files 0, 400, …, 19,600. With a count of 0 the loop never runs, so no division
    // takes place.
    Holders(const QStringList& files, int count)
    {
        for (int n = 0; n < count; ++n) {
            auto process = std::make_unique<QProcess>();
            process->setStandardInputFile(files.at(n * (files.size() / count)));
            // The long sleep keeps the input file open for the whole benchmark; the destructor
            // ends it.
            process->start(QStringLiteral("sleep"), {QStringLiteral("1000")});
            if (!process->waitForStarted())
                qFatal("Cannot start a holder");
            processes.push_back(std::move(process));
        }
    }
    // Each process is waited for after it is killed, so no holder outlives the object.
    ~Holders()
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

LargePackage& largePackage()
{
    // The package is built on first use and shared by every benchmark, so creating 20,000 files is
    // never part of a timed loop.
    static LargePackage package;
    return package;
}

void query(benchmark::State& state, int holderCount)
{
    const LargePackage& package = largePackage();
    // Starting the holders and registering the files happen before the timed loop, so only getList
    // is measured.
    const Holders holders(package.files, holderCount);
    const auto detector = zentor::util::createLockedFilesDetector();
    if (!detector->setFiles(package.files))
        qFatal("Cannot register the files");
    int found = 0;
    for (auto _ : state) {
        const auto holdersFound = detector->getList();
        if (!holdersFound)
            qFatal("The query failed");
        // Only the last iteration's count survives into the counter.
        found = holdersFound->processes.size();
    }
    // The process table is read after the loop, while the holders are still running, so they are
    // included in the count.
    state.counters["processes"] = double(zentor::platform::listProcesses().size());
    state.counters["holders"] = found;
}

void BM_Register(benchmark::State& state)
{
    const LargePackage& package = largePackage();
    for (auto _ : state) {
        // A fresh detector is made in each iteration, so the time covers creating it as well as
        // registering the files.
        const auto detector = zentor::util::createLockedFilesDetector();
        if (!detector->setFiles(package.files))
            qFatal("Cannot register the files");
    }
}
BENCHMARK(BM_Register)->Unit(benchmark::kMillisecond);

void BM_QueryWithoutHolders(benchmark::State& state)
{
    query(state, 0);
}
BENCHMARK(BM_QueryWithoutHolders)->Unit(benchmark::kMillisecond);

void BM_QueryWith50Holders(benchmark::State& state)
{
    query(state, 50);
}
BENCHMARK(BM_QueryWith50Holders)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

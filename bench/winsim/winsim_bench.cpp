// The simulated machine's stores on large inputs: a registry value written
// and read in hives of up to 10,000 values (every change rewrites the hive
// atomically, so its cost grows with the hive), a security descriptor of up
// to 1,000 entries parsed, edited and written, and one call of the sc
// stand-in (a process start, the call log and a store read) against starting
// /bin/true. Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/winsim/winsim_bench
#include "winsim/registry_data.h"
#include "winsim/registry_hive.h"
#include "winsim/registry_store.h"
#include "winsim/security_descriptor.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"
#include "winsim/system_tool.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zentor::winsim;

namespace {

constexpr auto LM = RegistryRoot::LocalMachine;

// A fresh system root holding a hive of `values` values, 100 to a key,
// written in one go.
void fillHive(QTemporaryDir& root, int values)
{
    qputenv("ZENTOR_SYSTEM_ROOT", QFile::encodeName(root.path()));
    resetSystemRoot();
    RegistryKeyNode vendor{QStringLiteral("Vendor"), {}, {}};
    for (int key = 0; key * 100 < values; ++key) {
        RegistryKeyNode node{QStringLiteral("Key%1").arg(key), {}, {}};
        for (int value = 0; value < 100 && key * 100 + value < values; ++value)
            node.values.push_back({QStringLiteral("Value%1").arg(value), registryString(node.name)});
        vendor.keys.push_back(std::move(node));
    }
    const RegistryKeyNode hive{{}, {}, {RegistryKeyNode{QStringLiteral("SOFTWARE"), {}, {vendor}}}};
    const auto folder = createSystemRootFolder(QStringLiteral("registry"));
    if (!folder || !writeStoreFile(*folder + QStringLiteral("/HKLM"), writeRegistryHive(hive)))
        qFatal("Cannot write the hive");
}

void registrySetValue(benchmark::State& state)
{
    QTemporaryDir root;
    fillHive(root, int(state.range(0)));
    quint32 number = 0;
    for (auto _ : state) {
        if (!setRegistryValue(LM, QStringLiteral("SOFTWARE\\Vendor\\Key0"), QStringLiteral("Counter"),
                              registryDword(++number)))
            qFatal("Cannot write a value");
    }
}
BENCHMARK(registrySetValue)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void registryQueryValue(benchmark::State& state)
{
    QTemporaryDir root;
    fillHive(root, int(state.range(0)));
    for (auto _ : state) {
        auto value = queryRegistryValue(LM, QStringLiteral("SOFTWARE\\Vendor\\Key0"), QStringLiteral("Value0"));
        if (!value)
            qFatal("Cannot read a value");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(registryQueryValue)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void securityDescriptorEdit(benchmark::State& state)
{
    QString text = QStringLiteral("O:BAG:SYD:PAI");
    for (int entry = 0; entry < state.range(0); ++entry)
        text += QStringLiteral("(A;OICI;0x%1;;;S-1-5-21-1-2-3-%2)").arg(entry + 1, 0, 16).arg(entry);
    text += QStringLiteral("S:(AU;FA;FA;;;WD)");
    for (auto _ : state) {
        auto descriptor = SecurityDescriptor::parse(text);
        if (!descriptor || !descriptor->appendAllowedEntry(0x30, QStringLiteral("AU")))
            qFatal("Cannot edit the descriptor");
        benchmark::DoNotOptimize(descriptor->toString());
    }
}
BENCHMARK(securityDescriptorEdit)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void runProgram(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    QTemporaryDir root;
    qputenv("ZENTOR_SYSTEM_ROOT", QFile::encodeName(root.path()));
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished())
            qFatal("The program did not end");
    }
}

void standInCall(benchmark::State& state)
{
    runProgram(state, systemToolPath(SystemTool::ServiceControl), {QStringLiteral("query"), QStringLiteral("Svc")});
}
BENCHMARK(standInCall)->Unit(benchmark::kMillisecond);

void trueCall(benchmark::State& state)
{
    runProgram(state, QStringLiteral("/bin/true"), {});
}
BENCHMARK(trueCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// "zentor run-actions install --all-packages", "zentor check" and "zentor
// run-actions uninstall --all-packages" over 2,000 installed packages whose
// actions change the simulated machine. Every figure is the median of a few
// rounds; there is no target, and the program exits with 1 only when a run
// fails. Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/machine_actions/machine_actions_bench [packages] [rounds]
#include "act/action_row_encoding.h"
#include "action_recorder.h"
#include "registry/package_registry.h"
#include "runner/zentor_runner.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

using zentor::bench::median;
using zentor::bench::timeZentor;

namespace {

int packageCount = 2000;
// One package in this many also has a driver and a service.
constexpr int toolPackageEvery = 100;
int rounds = 3;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

void recordActions(zentor::testing::ActionRecorder& recorder, int id, const QString& name, bool withTools)
{
    namespace types = zentor::types;
    const auto record = [&](const auto& action) { recorder.record(id, zentor::registry::actionRow(id, action)); };
    const QString program = "InstallDirectory/" + name + "/bin/tool.exe";
    record(types::WinRegistryAction{"HKLM/SOFTWARE/Hemlund", name + "/Settings/Path",
                                    "InstallDirectory/" + name, true, true});
    record(types::WinDesktopShortcutAction{program, name, "", 0});
    record(types::WinStartMenuShortcutAction{program, name, "Tool", "", 0});
    record(types::SpecialDirectoryAction{"WindowsProgramData/Hemlund/" + name, false, true});
    if (withTools) {
        record(types::WinDriverAction{"InstallDirectory/" + name + "/driver.inf", {}, {}, false});
        record(types::WinServiceAction{program, name + "-service", "", "", types::ServiceStartup::Auto, {},
                                       {types::ServicePermission::UserStartable}});
    }
}

// The registry is written where syncing costs nothing, then copied into the
// installation: the benchmark times the commands, not the set-up.
bool buildInstallation(const QString& installDir, const QString& scratchDir)
{
    const QString scratchRegistry = scratchDir + "/zentor.registry";
    {
        auto registry = zentor::registry::PackageRegistry::create(scratchRegistry, "win32-release-amd64");
        if (!registry)
            return false;
        zentor::testing::ActionRecorder recorder(*registry);
        for (int index = 0; index < packageCount; ++index) {
            const QString name = QStringLiteral("pkg-%1").arg(index);
            std::vector<zentor::registry::InstalledFile> files;
            for (const char* file : {"bin/tool.exe", "driver.inf"}) {
                files.push_back({name + "/" + QString::fromLatin1(file), zentor::types::DirectoryKey::InstallDirectory, false});
                if (!writeFile(installDir + "/" + files.back().subpath, "[Version]\n" + name.toUtf8()))
                    return false;
            }
            const int id = recorder.installPackage(name, files);
            recordActions(recorder, id, name, index % toolPackageEvery == 0);
        }
    }
    return QFile::copy(scratchRegistry, installDir + "/zentor.registry");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        packageCount = QString::fromLocal8Bit(argv[1]).toInt();
    if (argc > 2)
        rounds = QString::fromLocal8Bit(argv[2]).toInt();
    if (packageCount < 1 || rounds < 1) {
        out() << "usage: machine_actions_bench [packages, default 2000] [rounds, default 3]" << Qt::endl;
        return 1;
    }
    const zentor::support::ZentorRunner runner;
    QTemporaryDir installation;
    const QTemporaryDir scratch(QFileInfo("/dev/shm").isDir() ? QStringLiteral("/dev/shm/zentor-bench-XXXXXX")
                                                          : QDir::tempPath() + "/zentor-bench-XXXXXX");
    const QString installDir = installation.filePath("install");
    out() << "Building an installation of " << packageCount << " packages..." << Qt::endl;
    if (!buildInstallation(installDir, scratch.path())) {
        out() << "could not build the installation" << Qt::endl;
        return 1;
    }

    const struct {
        const char* title;
        QStringList arguments;
    } commands[] = {
        {"run-actions install --all-packages", {"run-actions", "install", "--all-packages"}},
        {"check", {"check"}},
        {"run-actions uninstall --all-packages", {"run-actions", "uninstall", "--all-packages"}},
    };
    std::vector<QList<std::optional<double>>> runs(std::size(commands));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t index = 0; index < std::size(commands); ++index)
            runs[index] << timeZentor(runner, QStringList{"--format", "json", "--installdir", installDir}
                                                  + commands[index].arguments);
    }
    bool failed = false;
    for (std::size_t index = 0; index < std::size(commands); ++index) {
        const std::optional<double> seconds = median(runs[index]);
        if (!seconds) {
            out() << commands[index].title << ": failed" << Qt::endl;
            failed = true;
            continue;
        }
        out() << commands[index].title << ": " << QString::number(*seconds, 'f', 2) << " s, "
              << QString::number(*seconds / packageCount * 1000, 'f', 2) << " ms per package" << Qt::endl;
    }
    return failed ? 1 : 0;
}

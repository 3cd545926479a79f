// "zentor run-actions install --all-packages", "zentor check" and "zentor
// run-actions uninstall --all-packages" over 2,000 installed packages whose
// actions change the simulated machine. Every figure is the median of a few
// rounds; there is no target, and the program exits with 1 only when a run
// fails. Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/machine_actions/machine_actions_bench [packages] [rounds]
#include "act/action_row_encoding.h"
#include "action_recorder.h"
#include "installation_fixture.h"
#include "runner/zentor_runner.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

using zentor::bench::median;
using zentor::bench::out;
using zentor::bench::timeZentor;

namespace {

// This is not constexpr because the first command-line argument can replace it; rounds works the
// same way with the second.
int packageCount = 2000;
// One package in this many also has a driver and a service.
constexpr int toolPackageEvery = 100;
int rounds = 3;

// Every package gets four actions: a registry value, two shortcuts and a special folder. Indexes
// 0, 100, 200 and so on also get a driver and a service, which makes 20 such packages out of
// 2,000. Each action is turned into a row for the package's id before it is recorded. The function
// always reports success.
bool recordActions(zentor::testing::ActionRecorder& recorder, int id, const QString& name, int index)
{
    namespace types = zentor::types;
    const auto record = [&](const auto& action) { recorder.record(id, zentor::registry::actionRow(id, action)); };
    const QString program = "InstallDirectory/" + name + "/bin/tool.exe";
    record(types::WinRegistryAction{"HKLM/SOFTWARE/Hemlund", name + "/Settings/Path",
                                    "InstallDirectory/" + name, true, true});
    record(types::WinDesktopShortcutAction{program, name, "", 0});
    record(types::WinStartMenuShortcutAction{program, name, "Tool", "", 0});
    record(types::SpecialDirectoryAction{"WindowsProgramData/Hemlund/" + name, false, true});
    if (index % toolPackageEvery == 0) {
        record(types::WinDriverAction{"InstallDirectory/" + name + "/driver.inf", {}, {}, false});
        record(types::WinServiceAction{program, name + "-service", "", "", types::ServiceStartup::Auto, {},
                                       {types::ServicePermission::UserStartable}});
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // toInt gives 0 for text that is not a number, so the check below rejects it together with
    // zero and negative values.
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
    const auto scratch = zentor::bench::scratchFolder();
    const QString installDir = installation.filePath("install");
    out() << "Building an installation of " << packageCount << " packages..." << Qt::endl;
    // The two files match the paths that the actions name: the tool that the shortcuts and the
    // service point to, and the driver's .inf file.
    if (!zentor::bench::buildInstallation(installDir, scratch->path(), packageCount, {"bin/tool.exe", "driver.inf"},
                                          &recordActions)) {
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
    // Rounds form the outer loop, so within a round the commands run in order: each check follows
    // that round's install, and the next round's install follows the previous uninstall.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t index = 0; index < std::size(commands); ++index)
            runs[index] << timeZentor(runner, QStringList{"--format", "json", "--installdir", installDir}
                                                  + commands[index].arguments);
    }
    bool failed = false;
    // Every command is reported even after an earlier one has failed; any failure makes the exit
    // status 1.
    for (std::size_t index = 0; index < std::size(commands); ++index) {
        if (!zentor::bench::reportPerPackage(commands[index].title, median(runs[index]), packageCount))
            failed = true;
    }
    return failed ? 1 : 0;
}

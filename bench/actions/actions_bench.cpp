// "zentor run-actions install --all-packages" and "zentor check" over an
// installation of 2,000 installed packages, each with three files and three
// recorded actions. Every figure is the median of a few rounds; there is no
// target, and the program exits with 1 only when a run fails. Run: build
// with -DZENTOR_BUILD_BENCH=ON, then build/bench/actions/actions_bench
#include "action_recorder.h"
#include "installation_fixture.h"
#include "runner/zentor_runner.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using zentor::bench::median;
using zentor::bench::out;
using zentor::bench::timeZentor;
using zentor::bench::writeFile;

namespace {

constexpr int packageCount = 2000;
constexpr int rounds = 3;

// A debug message and a named event that nobody created; every tenth package
// also runs its program.
bool recordActions(zentor::testing::ActionRecorder& recorder, int id, const QString& name, int index,
                   const QString& installDir)
{
    zentor::registry::DebugMessageActionRow message;
    message.text = "Installed " + name;
    recorder.record(id, message);
    zentor::registry::WinSetEventActionRow event;
    event.name = "Global\\" + name + "-ready";
    recorder.record(id, event);
    if (index % 10 != 0)
        return true;
    zentor::registry::RunExecutableActionRow program;
    program.path = "InstallDirectory/" + name + "/bin/tool";
    program.install_args = "[]";
    program.uninstall_args = "[]";
    program.check_args = "[]";
    recorder.record(id, program);
    const QString tool = installDir + "/" + name + "/bin/tool";
    return writeFile(tool, "#!/bin/sh\nexit 0\n") && QFile(tool).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const zentor::support::ZentorRunner runner;
    QTemporaryDir installation;
    const auto scratch = zentor::bench::scratchFolder();
    const QString installDir = installation.filePath("install");
    out() << "Building an installation of " << packageCount << " packages..." << Qt::endl;
    const auto actions = [&](zentor::testing::ActionRecorder& recorder, int id, const QString& name, int index) {
        return recordActions(recorder, id, name, index, installDir);
    };
    if (!zentor::bench::buildInstallation(installDir, scratch->path(), packageCount,
                                          {"bin/tool", "share/data", "share/readme"}, actions)) {
        out() << "could not build the installation" << Qt::endl;
        return 1;
    }

    bool failed = false;
    const auto measure = [&](const char* title, const QStringList& arguments) {
        QList<std::optional<double>> runs;
        for (int round = 0; round < rounds; ++round)
            runs << timeZentor(runner, QStringList{"--format", "json", "--installdir", installDir} + arguments);
        if (!zentor::bench::reportPerPackage(title, median(runs), packageCount))
            failed = true;
    };
    measure("run-actions install --all-packages", {"run-actions", "install", "--all-packages"});
    measure("check", {"check"});
    return failed ? 1 : 0;
}

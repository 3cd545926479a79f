// "zentor run-actions install --all-packages" and "zentor check" over an
// installation of 2,000 installed packages, each with three files and three
// recorded actions. Every figure is the median of a few rounds; there is no
// target, and the program exits with 1 only when a run fails. Run: build
// with -DZENTOR_BUILD_BENCH=ON, then build/bench/actions/actions_bench
#include "action_recorder.h"
#include "registry/package_registry.h"
#include "runner/zentor_runner.h"
#include "timed_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using zentor::bench::median;
using zentor::bench::timeZentor;

namespace {

constexpr int packageCount = 2000;
constexpr int rounds = 3;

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
            for (const char* file : {"bin/tool", "share/data", "share/readme"}) {
                files.push_back({name + "/" + QString::fromLatin1(file), zentor::types::DirectoryKey::InstallDirectory, false});
                if (!writeFile(installDir + "/" + files.back().subpath, name.toUtf8()))
                    return false;
            }
            const int id = recorder.installPackage(name, files);
            zentor::registry::DebugMessageActionRow message;
            message.text = "Installed " + name;
            recorder.record(id, message);
            zentor::registry::WinSetEventActionRow event;
            event.name = "Global\\" + name + "-ready";
            recorder.record(id, event);
            if (index % 10 == 0) {
                zentor::registry::RunExecutableActionRow program;
                program.path = "InstallDirectory/" + name + "/bin/tool";
                program.install_args = "[]";
                program.uninstall_args = "[]";
                program.check_args = "[]";
                recorder.record(id, program);
                const QString tool = installDir + "/" + name + "/bin/tool";
                if (!writeFile(tool, "#!/bin/sh\nexit 0\n")
                    || !QFile(tool).setPermissions(QFile::ReadOwner | QFile::ExeOwner))
                    return false;
            }
        }
    }
    return QFile::copy(scratchRegistry, installDir + "/zentor.registry");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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

    bool failed = false;
    const auto measure = [&](const char* title, const QStringList& arguments) {
        QList<std::optional<double>> runs;
        for (int round = 0; round < rounds; ++round)
            runs << timeZentor(runner, QStringList{"--format", "json", "--installdir", installDir} + arguments);
        const std::optional<double> seconds = median(runs);
        if (!seconds) {
            out() << title << ": failed" << Qt::endl;
            failed = true;
            return;
        }
        const double perPackage = *seconds / packageCount;
        out() << title << ": " << QString::number(*seconds, 'f', 2) << " s, "
              << QString::number(perPackage * 1000, 'f', 2) << " ms per package" << Qt::endl;
    };
    measure("run-actions install --all-packages", {"run-actions", "install", "--all-packages"});
    measure("check", {"check"});
    return failed ? 1 : 0;
}

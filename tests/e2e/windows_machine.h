#pragma once

#include "repository_suite.h"
#include "runner/zentor_runner.h"
#include "scoped_environment.h"
#include "snapshot.h"
#include "winsim/known_folder.h"
#include "winsim/registry_types.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// The simulated Windows machine of a runner's system root, shared by the test
// and the runs of zentor, and the package "suite" whose actions change it.
namespace zentor::support {

// The suite's actions as its meta/actions.json: one of each kind that
// changes the machine (a driver, a service that users may start, a registry
// value, a Start Menu and a desktop link, a user-writable special directory),
// and a named event, a program and a message beside them.
QByteArray suiteActionsJson();

// The suite's files below "InstallDirectory/": path -> content. Its program
// "bin/self-test.sh" must be executable.
QMap<QString, QByteArray> suiteFiles();

// The suite as its publisher builds it, with those actions and files. Its
// program waits for the test when the run has SUITE_MEETING set: it writes
// "started" into that folder and ends once "release" is there.
PublishedPackage suitePackage(const QString& version);

// The runner's system root as the test's own, holding what a machine holds
// before the suite: its vendor's key with a value, another service, another
// driver, links and data of other programs.
class WindowsMachine {
public:
    explicit WindowsMachine(const ZentorRunner& runner);
    ~WindowsMachine();
    WindowsMachine(const WindowsMachine&) = delete;
    WindowsMachine& operator=(const WindowsMachine&) = delete;

    static QString folder(winsim::KnownFolder folder);

    // The machine alone, as installationSnapshot records it.
    Snapshot snapshot() const;

    // The suite's value "InstallPath" of its key "Settings".
    static std::optional<winsim::RegistryValue> installPath();
    static bool deleteInstallPath();

    // What each of the suite's actions has left on the machine, for the
    // suite installed in the directory.
    static void expectSuiteInstalled(const QString& installDir);

private:
    const ZentorRunner& runner;
    ScopedEnvironmentVariable rootVariable;
    QTemporaryDir other;
};

} // namespace zentor::support

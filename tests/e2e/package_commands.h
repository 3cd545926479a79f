#pragma once

#include "e2e_support.h"
#include "repository_suite.h"
#include "runner/interactive_run.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace zentor::support {

// How the user stops a run: Ctrl-C at a text front end, or the JSON front
// end's abort request.
enum class Stop { Interrupt, AbortRequest };

void PrintTo(Stop stop, std::ostream* out);
// The front end's format that the way of stopping goes with.
QString formatFor(Stop stop);
void stopRun(InteractiveRun& run, Stop stop);

// What the temporary folder holds, relative to it and sorted: all but its
// lock file.
QStringList entriesBelow(const QString& folder);

// differences(before, after) when they are more than the numbers of the
// registry's id columns: an upgrade that is undone registers the old
// version again, as it was but under new ids.
QStringList differencesBesideIds(const Snapshot& before, const Snapshot& after);

// An installation set up as a user does it (init, RepositoryUrl, update)
// against a repository of signed packages, for the commands that change it.
class PackageCommands : public ::testing::Test {
protected:
    PackageCommands();
    void SetUp() override;

    // Publishes the package and runs update, so that the registry lists it.
    void publish(const PublishedPackage& package);
    // A package whose only file is "<name>/<version>.txt" and whose actions
    // run the program "<name>/tool.sh" of the package: "block <folder>"
    // writes "<folder>/started" and waits until "<folder>/release" exists;
    // anything else ends at once.
    PublishedPackage withTool(PublishedPackage package) const;
    // Actions of such a package whose install action blocks ("undo" when it
    // is uninstalled).
    QByteArray blockingInstallActions(const QString& name) const;

    RunResult zentor(const QStringList& arguments, const QString& format = "json",
                     const RunOptions& options = {}) const;
    std::unique_ptr<InteractiveRun> start(const QStringList& arguments, const QString& format = "json") const;
    // The JSON front end's question about held files, of either type (a
    // machine whose init process cannot be inspected asks with "-reboot").
    static std::optional<QJsonObject> lockedFilesQuestion(InteractiveRun& run);

    // "name version reason" per installed package, sorted.
    QStringList installed() const;
    // The rows of `history --last`, by key; its title under "title".
    QMap<QString, QString> lastRun() const;
    Snapshot snapshot() const;
    // The installation, the folder it lies in ("around") and the runs' home,
    // data and system folders; not the logs, which every run writes.
    QStringList everything() const;
    QString installPath(const QString& relative) const;
    // What runs left in the default temporary directory, sorted: all it
    // holds but its lock file.
    QStringList temporaryEntries() const;

    // Where blocking programs meet the test, outside the installation.
    QString toolFolder() const { return meeting.path(); }
    bool waitUntilStarted() const { return waitForFile(meeting.filePath("started")); }
    void releaseTool() const;
    // Waits until a log file of the runs holds the text.
    bool waitForLog(const QString& text) const;

    ZentorRunner runner;
    PackageRepository repository;
    RepositoryInstallation installation{runner};
    QTemporaryDir meeting;
};

// A run stopped at the program's named place ("name", or "name:N" for the
// N-th time it is reached) as a kill stops it.
RunOptions stoppingAt(const QString& place);

// For runs stopped at the program's named places; skipped in builds that
// have none.
class StoppablePackageCommands : public PackageCommands {
protected:
    void SetUp() override;
};

// lib 1.0.0 installed, with its one file "lib/lib.txt".
class LibInstalled : public PackageCommands {
protected:
    void SetUp() override;
};

} // namespace zentor::support

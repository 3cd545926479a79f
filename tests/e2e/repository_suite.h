#pragma once

#include "background_server.h"
#include "runner/zentor_runner.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Loopback repositories and an installation directory prepared the way a
// user does it: init, set-config RepositoryUrl, update.
namespace zentor::support {

// Serves, each as its folder's "zentor-metadata.json":
//   /main/   app 2.0.0 (needs lib, codec), app 1.0.0 (needs lib), lib 1.1.0,
//            codec 1.0.0, viewer 1.0.0 (needs codec, ghost), editor 1.0.0
//            (needs lib), plugin 1.0.0 (needs app), strict 1.0.0 (needs
//            codec >= 1.0), and a push of lib with priority 2
//   /extra/  extra 1.0.0, lib 1.1.0 (again), and the same app 2.0.0 built
//            for another architecture
//   /broken/ a text that is not JSON
//   /dbonly/ only a "meta.db"
// Download and install sizes are 10 and 100 times a package's number in
// that order (app 2.0.0 is 1, app 1.0.0 is 2, ...).
std::unique_ptr<test::BackgroundServer> startRepositories();

class RepositoryInstallation {
public:
    explicit RepositoryInstallation(const ZentorRunner& runner);

    QString installDir() const { return directory.filePath("install"); }
    QStringList at(const QStringList& arguments) const { return QStringList{"--installdir", installDir()} + arguments; }

    RunResult run(const QStringList& arguments, const RunOptions& options = {}) const
    {
        return runner.run(at(arguments), options);
    }

    // init, then RepositoryUrl set to the repositories' folders.
    void initWithRepositories(const QStringList& urls) const;

    // As offeredPackageEntries and storedPushRecord of the registry file.
    QStringList offeredPackages() const;
    QString storedPush() const;
    // Registers installed packages, as an install would have.
    void install(const QString& name, const QString& version, const QStringList& dependencies,
                 qint64 installedSize) const;

private:
    const ZentorRunner& runner;
    QTemporaryDir directory;
};

// The output lines of a plain-text run that begin with the prefix.
QStringList linesStartingWith(const QString& output, const QString& prefix);

} // namespace zentor::support

#pragma once

#include "e2e_support.h"
#include "repository_suite.h"
#include "types/package_enums.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::support {

// The program's own bytes, as a package of a new version ships them: without
// debugging information, as a release is.
QByteArray programBytes();

// An installation in which the program runs as the installed package
// "zentor": its copy in <install>/zentor-<version>/, reached through the link
// <install>/zentor, both recorded as the package's files, and a repository
// that offers other versions of it.
class SelfInstallation {
public:
    SelfInstallation() { installation.initWithRepositories({repository.url()}); }

    void installSelf(const QString& version,
                     types::InstallEventSource reason = types::InstallEventSource::ManualInstallation) const;

    // The new version as its publisher builds it: the program in its own
    // folder and the link to that folder.
    static PublishedPackage selfPackage(const QString& version, const QByteArray& program = programBytes());
    // A program for such a package that answers --version as the program
    // does (at once, with exit status 0), and otherwise runs the shell's
    // commands.
    static QByteArray programScript(const QByteArray& commands)
    {
        return "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n" + commands;
    }

    // Publishes the package and updates the registry's list.
    void publish(const PublishedPackage& package);
    void publishSelf(const QString& version) { publish(selfPackage(version)); }

    // Runs the installed program, through its link.
    RunResult run(const QStringList& arguments, const QMap<QString, QString>& environment = {}) const
    {
        return installation.run(arguments, {.environment = environment, .program = program()});
    }
    QString program() const { return installDir() + "/zentor/zentor"; }
    QString installDir() const { return installation.installDir(); }

    QStringList installedVersions() const;
    // Why the newest installed version is there.
    std::optional<types::InstallEventSource> installedReason() const;

    QString linkTarget() const { return QFileInfo(installDir() + "/zentor").symLinkTarget(); }

    QStringList tasks() const { return scheduledTasks(runner); }

    Snapshot snapshot() const { return installationSnapshot(runner, installDir()); }

    ZentorRunner runner;
    PackageRepository repository;
    RepositoryInstallation installation{runner};
};

} // namespace zentor::support

#pragma once

#include "background_server.h"
#include "packages/payload_builder.h"
#include "repocomm/repository_metadata.h"
#include "runner/zentor_runner.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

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

// A package as its publisher builds it.
struct PublishedPackage {
    enum class Signing {
        DevelopmentKey, // the key whose public half the program embeds
        ForeignKey,     // a key the program does not know
        Unsigned,       // no signature entry
    };

    QString name;
    QString version = QStringLiteral("1.0.0");
    // Its English title in the package and in the list; empty: the name in
    // the package, "<name> title" in the list.
    QString title{};
    // Items of its "Depends" line, also listed in the metadata: "lib" or "lib >= 1.0".
    QStringList dependencies{};
    // The files below "data/" by path: "InstallDirectory/app/bin/app" -> content.
    QMap<QString, QByteArray> files{};
    // meta/symlinks: link path below "data/" as for files -> target as stored.
    QMap<QString, QString> symlinks{};
    // meta/actions.json; empty: none.
    QByteArray actionsJson{};
    // Last changes to the payload before it is built: a damaged entry, a
    // meta file no publisher should write.
    std::function<void(test::PayloadBuilder&)> editPayload{};
    Signing signing = Signing::DevelopmentKey;
    // Where the list says the file is, below the repository's folder;
    // empty: "<name>_<version>_any.zentor".
    QString listedFile{};
};

// A repository on its own loopback server that serves real package files,
// built and signed as a publisher does, under a "zentor-metadata.json" that
// lists each with its name, version, dependencies, file and sizes. It can be
// changed while a program runs against it:
//
//     PackageRepository repository;
//     repository.publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "v1"}}});
//     repository.publish({.name = "app", .dependencies = {"lib >= 1.0"}});
//     installation.initWithRepositories({repository.url()});
//     installation.run({"update"});  ...  installation.run({"install", "app"});
class PackageRepository {
public:
    PackageRepository();
    ~PackageRepository();

    // The repository's folder URL, as "RepositoryUrl" takes it.
    QString url() const;

    // Builds, signs and serves the package file and lists the package; a
    // listed package of the same name and version is replaced.
    void publish(const PublishedPackage& package);
    // Serves these bytes as the package's file, listed as publish would list
    // it: for files no publisher would build.
    void publishFile(const PublishedPackage& listing, const QByteArray& file);
    // The responses to the requests for the package's file, in order, the
    // last repeating (test::HttpResponse::stalled, for one): see
    // LoopbackServer::script.
    void scriptFile(const QString& name, const QString& version, const QVector<test::HttpResponse>& responses);
    // Lists the package no more; its file stays served.
    void withdraw(const QString& name, const QString& version);
    // The metadata's push record.
    void setPush(int priority, const QStringList& names);
    // From now on the metadata and every file are served only with HTTP
    // Basic credentials; the 401 challenge names the realm. (It replaces
    // the responses scriptFile gave.)
    void requireCredentials(const QString& user, const QString& password, const QString& realm);

    // "<name>_<version>_any.zentor".
    static QString fileName(const QString& name, const QString& version);
    // The bytes served as the package's file (empty when there are none).
    QByteArray file(const QString& name, const QString& version) const;
    // Requests for the package's file so far.
    int downloads(const QString& name, const QString& version) const;
    // Every request the server read so far, in order.
    QVector<test::HttpRequest> requests() const;

    // The private half of the key the program embeds; empty when the build
    // embeds a release key, which nothing here can sign for.
    static QByteArray developmentKey();

private:
    void list(const PublishedPackage& listing, const QByteArray& file);
    void serveMetadata();
    void serve(const QString& path, const QByteArray& body);
    static QString filePath(const QString& name, const QString& version);

    std::unique_ptr<test::BackgroundServer> server;
    QVector<repocomm::RepositoryPackage> listed;
    std::optional<repocomm::PushInfo> push;
    QMap<QString, QByteArray> files;
    // user, password and realm once credentials are required.
    std::optional<std::tuple<QString, QString, QString>> credentials;
};

// Builds the package file as a publisher does (PackageRepository::publish).
QByteArray buildPackageFile(const PublishedPackage& package);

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

/*
 * Test support for end-to-end runs against package repositories served over loopback HTTP.
 * PackageRepository keeps the packages it lists, the bytes of each listed file, a push record and
 * optional credentials, and it re-serves the metadata JSON after every change so the server
 * reflects the current state. buildPackageFile turns a PublishedPackage description into package
 * bytes, signed or unsigned. publish builds and lists a package, while publishFile lists bytes
 * exactly as given. startRepositories serves fixed repositories, including a malformed one, and
 * RepositoryInstallation drives the tool through a runner and reads or seeds the installation's
 * registry directly.
 */
#include "repository_suite.h"

#include "packages/package_builder.h"
#include "packages/rsa_keys.h"
#include "registry/package_registry.h"
#include "registry_contents.h"
#include "registry_fill.h"
#include "repository_json.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::support {

namespace {

// Each name becomes a dependency with the Any operator and an empty version. It is shared by
// repository listings and by packages seeded into the registry.
QVector<types::PackageDependency> needs(const QStringList& names)
{
    QVector<types::PackageDependency> dependencies;
    for (const QString& name : names)
        dependencies.push_back({name, types::DependencyOperator::Any, ""});
    return dependencies;
}

// Eight listings: "app" appears at two versions, and "viewer" needs "ghost", which no entry here
// provides. The counter starts at 1, so the third entry, lib, gets downloadSize 30 and
// installedSize 300.
repocomm::RepositoryMetadata mainRepository()
{
    const struct {
        QString name;
        QString version;
        QStringList needs;
    } listed[] = {
        {.name = "app", .version = "2.0.0", .needs = {"lib", "codec"}},
        {.name = "app", .version = "1.0.0", .needs = {"lib"}},
        {.name = "lib", .version = "1.1.0", .needs = {}},
        {.name = "codec", .version = "1.0.0", .needs = {}},
        {.name = "viewer", .version = "1.0.0", .needs = {"codec", "ghost"}},
        {.name = "editor", .version = "1.0.0", .needs = {"lib"}},
        {.name = "plugin", .version = "1.0.0", .needs = {"app"}},
        {.name = "strict", .version = "1.0.0", .needs = {}},
    };
    QVector<repocomm::RepositoryPackage> packages;
    quint64 number = 0;
    for (const auto& entry : listed) {
        repocomm::RepositoryPackage package = testing::sampleRepositoryPackage(entry.name, entry.version);
        package.dependencies = needs(entry.needs);
        package.url = QUrl(entry.name + "-" + entry.version + ".zentor");
        ++number;
        package.downloadSize = 10 * number;
        package.installedSize = 100 * number;
        packages.push_back(package);
    }
    // The table only carries plain names with the Any operator, so the versioned requirement for
    // the last entry, strict, is set after the loop.
    packages.back().dependencies = {{"codec", types::DependencyOperator::GreaterOrEqual, "1.0"}};
    // The push record has priority 2 and names lib.
    return {packages, repocomm::PushInfo{2, {"lib"}}};
}

// No push record. lib 1.1.0 repeats the main repository's entry, and this app 2.0.0 differs from
// it by architecture string. URLs are relative, as in "extra/lib.zentor".
repocomm::RepositoryMetadata extraRepository()
{
    repocomm::RepositoryPackage extra = testing::sampleRepositoryPackage("extra", "1.0.0");
    repocomm::RepositoryPackage lib = testing::sampleRepositoryPackage("lib", "1.1.0");
    repocomm::RepositoryPackage foreign = testing::sampleRepositoryPackage("app", "2.0.0");
    foreign.architecture = "win32-release-arm64";
    for (repocomm::RepositoryPackage* package : {&extra, &lib, &foreign})
        package->url = QUrl("extra/" + package->name + ".zentor");
    return {{extra, lib, foreign}, std::nullopt};
}

// "lib" or "lib >= 1.0".
types::PackageDependency dependency(const QString& item)
{
    // "lib >= 1.0" splits into three parts and gives {"lib", operator for ">=", "1.0"}. An
    // operator that does not parse falls back to Any.
    const QStringList parts = item.split(' ', Qt::SkipEmptyParts);
    if (parts.size() == 3)
        return {parts[0], types::dependencyOperatorFromString(parts[1]).value_or(types::DependencyOperator::Any),
                parts[2]};
    // Any other part count fails the test without stopping it, and the whole item is then used as
    // the name.
    EXPECT_EQ(parts.size(), 1) << "not a dependency: " << item.toStdString();
    return {item, types::DependencyOperator::Any, ""};
}

QByteArray signingKey(PublishedPackage::Signing signing)
{
    if (signing == PublishedPackage::Signing::DevelopmentKey)
        return PackageRepository::developmentKey();
    // The static local generates one key per process, so every ForeignKey package shares it and it
    // is distinct from the development key.
    static const QByteArray foreignKey = test::generateRsaKeyPair().privatePem;
    return foreignKey;
}

} // namespace

QByteArray buildPackageFile(const PublishedPackage& package)
{
    test::PayloadBuilder payload;
    // The Depends line joins the dependency strings with ", " and is added only when there is at
    // least one.
    payload.metaPackage(test::MetaPackage{
        .name = package.name,
        .version = package.version,
        .title = package.title,
        .extraLines = package.dependencies.isEmpty() ? QStringList()
                                                     : QStringList{"Depends: " + package.dependencies.join(", ")},
    });
    for (auto file = package.files.cbegin(); file != package.files.cend(); ++file)
        payload.dataFile(file.key(), file.value());
    QMap<QString, QString> links;
    // File paths go to dataFile as given, but symlink names get the "data/" prefix here.
    for (auto link = package.symlinks.cbegin(); link != package.symlinks.cend(); ++link)
        links.insert("data/" + link.key(), link.value());
    if (!links.isEmpty())
        payload.symlinks(links);
    if (!package.actionsJson.isEmpty())
        payload.actionsJson(package.actionsJson);
    // The hook runs after everything else, so it can change anything set above.
    if (package.editPayload)
        package.editPayload(payload);

    test::PackageBuilder builder;
    builder.payload(payload);
    // Unsigned packages are built without any signature call.
    if (package.signing != PublishedPackage::Signing::Unsigned)
        builder.signature(signingKey(package.signing));
    return builder.build();
}

// The server starts with an empty setup. Serving metadata at once means an empty repository still
// answers its metadata request.
PackageRepository::PackageRepository()
    : server(std::make_unique<test::BackgroundServer>([](test::LoopbackServer&) {}))
{
    serveMetadata();
}

PackageRepository::~PackageRepository() = default;

QString PackageRepository::url() const
{
    return server->url("/repo/").toString();
}

void PackageRepository::publish(const PublishedPackage& package)
{
    // DevelopmentKey signing needs a non-empty development key. The check is non-fatal, so the
    // package is still built and listed.
    EXPECT_FALSE(package.signing == PublishedPackage::Signing::DevelopmentKey && developmentKey().isEmpty())
        << "the build embeds a release key: nothing can be signed for it";
    list(package, buildPackageFile(package));
}

void PackageRepository::publishFile(const PublishedPackage& listing, const QByteArray& file)
{
    list(listing, file);
}

void PackageRepository::list(const PublishedPackage& listing, const QByteArray& file)
{
    // Withdrawing first makes republishing the same name and version replace the listing instead
    // of duplicating it.
    withdraw(listing.name, listing.version);
    repocomm::RepositoryPackage package = testing::sampleRepositoryPackage(listing.name, listing.version);
    if (!listing.title.isEmpty())
        package.titles = {{QStringLiteral("en"), listing.title}};
    for (const QString& item : listing.dependencies)
        package.dependencies.push_back(dependency(item));
    // listedFile overrides the URL and served path. file(), downloads() and scriptFile() still use
    // the default name from fileName.
    const QString listedFile = listing.listedFile.isEmpty() ? fileName(listing.name, listing.version) : listing.listedFile;
    package.url = QUrl(listedFile);
    package.downloadSize = static_cast<quint64>(file.size());
    quint64 installedSize = 0;
    for (const QByteArray& content : listing.files)
        installedSize += static_cast<quint64>(content.size());
    package.installedSize = installedSize;
    listed.push_back(package);
    files.insert(listedFile, file);
    serve("/repo/" + listedFile, file);
    serveMetadata();
}

// Scripted responses are attached to the default file path for this name and version.
void PackageRepository::scriptFile(const QString& name, const QString& version,
                                   const QVector<test::HttpResponse>& responses)
{
    server->withServer([&](test::LoopbackServer& loopback) { loopback.script(filePath(name, version), responses); });
}

void PackageRepository::withdraw(const QString& name, const QString& version)
{
    // Every listing with this name and version is dropped. Bytes already stored in files and
    // served by the server stay in place.
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [&](const repocomm::RepositoryPackage& package) {
                                    return package.name == name && package.version == version;
                                }),
                 listed.end());
    serveMetadata();
}

void PackageRepository::setPush(int priority, const QStringList& names)
{
    push = repocomm::PushInfo{priority, names};
    serveMetadata();
}

// The metadata and every stored file are re-served so that paths served earlier also demand
// authentication. Later paths get it through serve.
void PackageRepository::requireCredentials(const QString& user, const QString& password, const QString& realm)
{
    credentials = std::tuple(user, password, realm);
    serveMetadata();
    for (auto served = files.cbegin(); served != files.cend(); ++served)
        serve("/repo/" + served.key(), served.value());
}

QString PackageRepository::fileName(const QString& name, const QString& version)
{
    return test::PackageBuilder::fileName(name, version);
}

QByteArray PackageRepository::file(const QString& name, const QString& version) const
{
    return files.value(fileName(name, version));
}

// The count is taken for the default file path only.
int PackageRepository::downloads(const QString& name, const QString& version) const
{
    int count = 0;
    server->withServer([&](test::LoopbackServer& loopback) { count = loopback.requestCount(filePath(name, version)); });
    return count;
}

QVector<test::HttpRequest> PackageRepository::requests() const
{
    QVector<test::HttpRequest> read;
    // An array of the caller's own: a copy that shared the server's would be
    // read on this thread while the server appends to it on its own.
    server->withServer([&](test::LoopbackServer& loopback) {
        const QVector<test::HttpRequest> received = loopback.requests();
        read = QVector<test::HttpRequest>(received.cbegin(), received.cend());
    });
    return read;
}

QByteArray PackageRepository::developmentKey()
{
    return test::developmentSigningKey();
}

void PackageRepository::serveMetadata()
{
    // The metadata is rebuilt in full from the current list and push record on every call.
    const repocomm::RepositoryMetadata metadata{listed, push};
    const QByteArray json = test::repositoryMetadataJson(metadata);
    serve("/repo/zentor-metadata.json", json);
}

void PackageRepository::serve(const QString& path, const QByteArray& body)
{
    server->withServer([&](test::LoopbackServer& loopback) {
        loopback.serveBytes(path, body);
        // Credentials are attached per path each time it is served, which is why
        // requireCredentials re-serves existing paths.
        if (credentials) {
            const auto& [user, password, realm] = *credentials;
            loopback.requireBasicAuth(path, user, password, realm);
        }
    });
}

QString PackageRepository::filePath(const QString& name, const QString& version)
{
    return "/repo/" + fileName(name, version);
}

std::unique_ptr<test::BackgroundServer> startRepositories()
{
    return std::make_unique<test::BackgroundServer>([](test::LoopbackServer& server) {
        // Paths under one server: main and extra hold valid metadata, broken holds JSON cut off
        // mid-array, and dbonly offers only a meta.db and no metadata JSON.
        server.serveBytes("/main/zentor-metadata.json", test::repositoryMetadataJson(mainRepository()));
        server.serveBytes("/extra/zentor-metadata.json", test::repositoryMetadataJson(extraRepository()));
        server.serveBytes("/broken/zentor-metadata.json", "{\"packages\": [");
        server.serveBytes("/dbonly/meta.db", "SQLite format 3");
    });
}

RepositoryInstallation::RepositoryInstallation(const ZentorRunner& runner) : runner(runner) {}

void RepositoryInstallation::initWithRepositories(const QStringList& urls) const
{
    // init must succeed before set-config. A failed ASSERT returns from this function early.
    const RunResult init = run({"init"});
    ASSERT_EQ(init.exitCode, 0) << init.standardError.toStdString();
    if (urls.isEmpty())
        return;
    // All URLs are passed as separate arguments after the key.
    const RunResult configured = run(QStringList{"set-config", "RepositoryUrl"} + urls);
    ASSERT_EQ(configured.exitCode, 0) << configured.standardError.toStdString();
}

QStringList RepositoryInstallation::offeredPackages() const
{
    // A registry that fails to open records a non-fatal failure and yields an empty list.
    const auto registry = registry::PackageRegistry::open(installDir() + "/zentor.registry");
    EXPECT_TRUE(registry);
    return registry ? testing::offeredPackageEntries(*registry) : QStringList();
}

QString RepositoryInstallation::storedPush() const
{
    const auto registry = registry::PackageRegistry::open(installDir() + "/zentor.registry");
    EXPECT_TRUE(registry);
    return registry ? testing::storedPushRecord(*registry) : QString();
}

void RepositoryInstallation::install(const QString& name, const QString& version, const QStringList& dependencies,
                                     qint64 installedSize) const
{
    // The package is written straight into the registry without running the tool. Its dependencies
    // get the Any operator.
    auto registry = registry::PackageRegistry::open(installDir() + "/zentor.registry");
    ASSERT_TRUE(registry);
    registry::InstalledPackage package = testing::sampleInstalledPackage(name, version);
    package.properties.dependencies = needs(dependencies);
    package.installedSize = installedSize;
    ASSERT_TRUE(registry->registerInstalledPackage(package));
}

QStringList linesStartingWith(const QString& output, const QString& prefix)
{
    QStringList lines;
    // Lines are split on '\n' only, so a trailing '\r' stays part of the line.
    for (const QString& line : output.split('\n')) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

} // namespace zentor::support

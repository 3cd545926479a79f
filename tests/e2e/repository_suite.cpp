#include "repository_suite.h"

#include "registry/package_registry.h"
#include "registry_contents.h"
#include "registry_fill.h"
#include "repository_json.h"

#include <gtest/gtest.h>

namespace zentor::support {

namespace {

QVector<types::PackageDependency> needs(const QStringList& names)
{
    QVector<types::PackageDependency> dependencies;
    for (const QString& name : names)
        dependencies.push_back({name, types::DependencyOperator::Any, ""});
    return dependencies;
}

repocomm::RepositoryMetadata mainRepository()
{
    const struct {
        QString name;
        QString version;
        QStringList needs;
    } listed[] = {
        {"app", "2.0.0", {"lib", "codec"}}, {"app", "1.0.0", {"lib"}},  {"lib", "1.1.0", {}},
        {"codec", "1.0.0", {}},             {"viewer", "1.0.0", {"codec", "ghost"}},
        {"editor", "1.0.0", {"lib"}},       {"plugin", "1.0.0", {"app"}}, {"strict", "1.0.0", {}},
    };
    repocomm::RepositoryMetadata metadata;
    quint64 number = 0;
    for (const auto& entry : listed) {
        repocomm::RepositoryPackage package = testing::sampleRepositoryPackage(entry.name, entry.version);
        package.dependencies = needs(entry.needs);
        package.url = QUrl(entry.name + "-" + entry.version + ".zentor");
        ++number;
        package.downloadSize = 10 * number;
        package.installedSize = 100 * number;
        metadata.packages.push_back(package);
    }
    metadata.packages.back().dependencies = {{"codec", types::DependencyOperator::GreaterOrEqual, "1.0"}};
    metadata.push = repocomm::PushInfo{2, {"lib"}};
    return metadata;
}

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

} // namespace

std::unique_ptr<test::BackgroundServer> startRepositories()
{
    return std::make_unique<test::BackgroundServer>([](test::LoopbackServer& server) {
        server.serveBytes("/main/zentor-metadata.json", test::repositoryMetadataJson(mainRepository()));
        server.serveBytes("/extra/zentor-metadata.json", test::repositoryMetadataJson(extraRepository()));
        server.serveBytes("/broken/zentor-metadata.json", "{\"packages\": [");
        server.serveBytes("/dbonly/meta.db", "SQLite format 3");
    });
}

RepositoryInstallation::RepositoryInstallation(const ZentorRunner& runner) : runner(runner) {}

void RepositoryInstallation::initWithRepositories(const QStringList& urls) const
{
    const RunResult init = run({"init"});
    ASSERT_EQ(init.exitCode, 0) << init.standardError.toStdString();
    if (urls.isEmpty())
        return;
    const RunResult configured = run(QStringList{"set-config", "RepositoryUrl"} + urls);
    ASSERT_EQ(configured.exitCode, 0) << configured.standardError.toStdString();
}

QStringList RepositoryInstallation::offeredPackages() const
{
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
    for (const QString& line : output.split('\n')) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

} // namespace zentor::support

/*
 * Builds package records for filling test registries. Installed and repository samples both start
 * from sampleProperties. repositoryPackageList extends repository samples with a second language
 * and three dependencies, giving a list shaped like a real repository's.
 */
#include "registry_fill.h"

#include <QDateTime>

namespace zentor::testing {

types::PackageProperties sampleProperties(const QString& name, const QString& version)
{
    types::PackageProperties properties;
    properties.name = name;
    properties.version = version;
    properties.architecture = QStringLiteral("any");
    properties.titles = {{QStringLiteral("en"), name + QStringLiteral(" title")}};
    properties.descriptions = {{QStringLiteral("en"), name + QStringLiteral(" description")}};
    return properties;
}

registry::InstalledPackage sampleInstalledPackage(const QString& name, const QString& version)
{
    registry::InstalledPackage package;
    package.properties = sampleProperties(name, version);
    // The milliseconds are subtracted so the date has whole seconds, e.g. 12:00:05.734 becomes
    // 12:00:05.000.
    const QDateTime now = QDateTime::currentDateTime();
    package.installedDate = now.addMSecs(-now.time().msec());
    package.installedReason = types::InstallEventSource::ManualInstallation;
    package.installedSize = 4096;
    package.files = {{name + QStringLiteral("/bin/") + name, types::DirectoryKey::InstallDirectory, false},
                     {name + QStringLiteral("/current"), types::DirectoryKey::InstallDirectory, true}};
    return package;
}

repocomm::RepositoryPackage sampleRepositoryPackage(const QString& name, const QString& version)
{
    repocomm::RepositoryPackage package{sampleProperties(name, version), {}};
    package.downloadSize = 2048;
    package.installedSize = 8192;
    package.url = QUrl(QStringLiteral("https://repo.example/%1-%2.zentor").arg(name, version));
    return package;
}

std::vector<repocomm::RepositoryPackage> repositoryPackageList(int count, const QString& prefix)
{
    std::vector<repocomm::RepositoryPackage> packages;
    // count is used as a size here; with zero the loop never runs, so the modulo below never
    // divides by zero.
    packages.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        // Name and version follow n, e.g. n = 12 gives "pkg-12" at version 2.12.0.
        const QString name = QStringLiteral("%1-%2").arg(prefix).arg(n);
        repocomm::RepositoryPackage package = sampleRepositoryPackage(name, QStringLiteral("2.%1.0").arg(n));
        package.titles = {{QStringLiteral("en"), name + QStringLiteral(" tool")},
                          {QStringLiteral("de-DE"), name + QStringLiteral(" Werkzeug")}};
        package.descriptions = {{QStringLiteral("en"), QStringLiteral("Does the work of ") + name},
                                {QStringLiteral("de-DE"), QStringLiteral("Erledigt ") + name}};
        package.dependencies = {
            {QStringLiteral("%1-%2").arg(prefix).arg((n + 1) % count), types::DependencyOperator::Any, {}},
            {QStringLiteral("runtime"), types::DependencyOperator::GreaterOrEqual, QStringLiteral("1.2")},
            {QStringLiteral("drivers"), types::DependencyOperator::Less, QStringLiteral("9")},
        };
        packages.push_back(std::move(package));
    }
    return packages;
}

} // namespace zentor::testing

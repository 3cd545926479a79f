/*
 * Sets up and inspects an installation in which zentor manages itself. installSelf copies the test
 * program into a "zentor-<version>" folder, points an "zentor" link at it and registers it as
 * installed. selfPackage describes the same layout as a repository package. publish puts a package
 * in the repository and runs update so the installation lists it. installedVersions and
 * installedReason read back what the registry then holds.
 */
#include "self_installation.h"

#include "registry/package_registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {

// Stripped, and read once: with its debugging information a build's program
// is up to thirty times a release's size, and so is every self package that
// the tests build, download and unpack. Where objcopy cannot strip it, the
// program goes as it is.
QByteArray programBytes()
{
    // The static initialiser runs once per process, so objcopy runs and the file is read only
    // once; every later call returns the same bytes.
    static const QByteArray bytes = [] {
        const QTemporaryDir folder;
        const QString stripped = folder.filePath("zentor");
        // A non-zero result, including objcopy being unable to start, means the unstripped program
        // is read instead.
        const bool strippedCopy =
            QProcess::execute("objcopy", {"--strip-debug", ZentorRunner::programPath(), stripped}) == 0;
        QFile file(strippedCopy ? stripped : ZentorRunner::programPath());
        // An unreadable file yields empty bytes rather than a failure.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

void SelfInstallation::installSelf(const QString& version, types::InstallEventSource reason) const
{
    const QDir install(installation.installDir());
    const QString folder = "zentor-" + version;
    // A failing ASSERT returns from this void function, so no later step runs on a half-built
    // folder.
    ASSERT_TRUE(install.mkpath(folder));
    writeFile(install.filePath(folder + "/zentor"), programBytes());
    ASSERT_TRUE(QFile::setPermissions(install.filePath(folder + "/zentor"),
                                      QFile::permissions(ZentorRunner::programPath())));
    // The link target is relative, so it resolves to the versioned folder inside the install
    // directory.
    ASSERT_TRUE(QFile::link(folder, install.filePath("zentor")));

    auto registry = registry::PackageRegistry::open(installation.installDir() + "/zentor.registry");
    ASSERT_TRUE(registry);
    registry::InstalledPackage package;
    package.properties.name = "zentor";
    package.properties.version = version;
    package.properties.architecture = "any";
    package.properties.titles = {{"en", "Package manager"}};
    package.installedDate = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    package.installedReason = reason;
    package.files = {{folder + "/zentor", types::DirectoryKey::InstallDirectory, false},
                     {"zentor", types::DirectoryKey::InstallDirectory, true}};
    ASSERT_TRUE(registry->registerInstalledPackage(package));
}

PublishedPackage SelfInstallation::selfPackage(const QString& version, const QByteArray& program)
{
    const QString folder = "zentor-" + version;
    return {.name = "zentor",
            .version = version,
            .symlinks = {{"InstallDirectory/zentor", folder}},
            .editPayload = [folder, program](test::PayloadBuilder& payload) {
                // Mode 0755 makes the unpacked program executable, as installSelf does by copying
                // the running program's permissions.
                payload.dataFile("InstallDirectory/" + folder + "/zentor", program).mode(0755);
            }};
}

void SelfInstallation::publish(const PublishedPackage& package)
{
    repository.publish(package);
    const RunResult update = installation.run({"update"});
    // Update output goes to standard output, so that is what a failure prints.
    ASSERT_EQ(update.exitCode, 0) << update.standardOutput.toStdString();
}

QStringList SelfInstallation::installedVersions() const
{
    auto registry = registry::PackageRegistry::open(installDir() + "/zentor.registry");
    EXPECT_TRUE(registry);
    QStringList versions;
    for (const int id : registry->findPackageIds("zentor", registry::PackageFilter::Installed))
        versions << registry->loadPackage(id)->version;
    // Versions sort as strings, so "10.0" comes before "9.0".
    versions.sort();
    return versions;
}

std::optional<types::InstallEventSource> SelfInstallation::installedReason() const
{
    auto registry = registry::PackageRegistry::open(installDir() + "/zentor.registry");
    EXPECT_TRUE(registry);
    const std::optional<int> id = registry->findNewestPackageId("zentor", registry::PackageFilter::Installed);
    // No installed zentor, or one that fails to load, gives nullopt.
    const std::optional<registry::InstalledPackage> installed = id ? registry->loadInstalledPackage(*id) : std::nullopt;
    return installed ? std::optional(installed->installedReason) : std::nullopt;
}

} // namespace zentor::support

/*
 * Builds the files, signed package files and unpacked trees that the install and uninstall step
 * tests work on, and reads back what those steps leave in the file system and the registry.
 * StepTest gives each test its own work folder with "install" and "temp" below it, plus a system
 * root, and makes both work folders before any test body runs. prepare() writes a package the way
 * the download and unpack steps leave it and returns the request that points at it.
 * recordedFiles() and actionRowCount() check what the registry holds, and both come back empty or
 * 0 unless the package is installed exactly once.
 */
#include "step_fixture.h"

#include "packages/package_builder.h"
#include "packages/payload_builder.h"
#include "packages/rsa_keys.h"
#include "platform/symbolic_link.h"
#include "types/package_enums.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zentor::test {

namespace {

// The development key's private half, as the build made it; a key of the
// run's own where a release key is embedded instead.
QByteArray signingKey()
{
    // The lambda runs once per process, so every package in a run is signed with the same key. An
    // empty macro or a file that cannot be opened falls back to a freshly generated pair.
    static const QByteArray key = [] {
        QFile file(QStringLiteral(ZENTOR_DEVELOPMENT_SIGNING_KEY));
        if (!QByteArray(ZENTOR_DEVELOPMENT_SIGNING_KEY).isEmpty() && file.open(QIODevice::ReadOnly))
            return file.readAll();
        return generateRsaKeyPair().privatePem;
    }();
    return key;
}

} // namespace

void writeFile(const QString& path, const QByteArray& content)
{
    // An ASSERT in a void helper returns only from this function: the test is marked failed, but
    // the caller goes on.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList treeOf(const QString& folder)
{
    QStringList entries;
    // Hidden and System are included so that dot files and broken links are listed too. Links are
    // not descended into, since FollowSymlinks is not set.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = root.relativeFilePath(path);
        // This check comes first because QFileInfo follows links, so a link to a folder would
        // otherwise be listed as a folder. An unreadable target shows as "?".
        if (info.isSymLink())
            entries << relative + " -> " + platform::readSymbolicLink(path).value_or("?");
        else if (info.isDir())
            entries << relative + "/";
        else
            entries << relative;
    }
    // Iteration order is not fixed, and tests compare whole lists.
    entries.sort();
    return entries;
}

StepTest::StepTest()
{
    QDir().mkpath(installPath());
    QDir().mkpath(tempPath());
}

// The path is not normalised: installPath("a/b") gives "<work>/install/a/b", and no argument gives
// the root itself.
QString StepTest::installPath(const QString& relative) const
{
    const QString root = QDir(work.path()).absoluteFilePath("install");
    return relative.isEmpty() ? root : root + "/" + relative;
}

QString StepTest::tempPath(const QString& relative) const
{
    const QString root = QDir(work.path()).absoluteFilePath("temp");
    return relative.isEmpty() ? root : root + "/" + relative;
}

QString StepTest::devicesPath(const QString& relative) const
{
    // This path sits under the system root rather than the work folder.
    const QString root = QDir(systemRoot.path()).absoluteFilePath("DeviceMetadataStore");
    return relative.isEmpty() ? root : root + "/" + relative;
}

QByteArray packageFileBytes(const TestPackage& package)
{
    PayloadBuilder payload;
    payload.metaPackage(MetaPackage{.name = package.name, .version = package.version});
    // QMap iterates in key order, so payload entries are added sorted by path.
    for (auto file = package.dataFiles.cbegin(); file != package.dataFiles.cend(); ++file)
        payload.dataFile(file.key(), file.value());
    // Empty symlinks or actions add no meta entry at all.
    if (!package.symlinks.isEmpty())
        payload.symlinks(package.symlinks);
    if (!package.actionsJson.isEmpty())
        payload.actionsJson(package.actionsJson);
    return PackageBuilder().payload(payload).signature(signingKey()).build();
}

QString packageFileName(const TestPackage& package)
{
    return PackageBuilder::fileName(package.name, package.version);
}

step::InstallStep::InstallRequest StepTest::prepare(const TestPackage& package) const
{
    const QString fileName = packageFileName(package);
    const QString packagePath = tempPath("download/" + fileName);
    writeFile(packagePath, packageFileBytes(package));

    // Only the data files are extracted, below data/. The meta folder is created but left empty.
    const QString unpacked = tempPath("download/zentor-unpacked/" + fileName);
    QDir().mkpath(unpacked + "/meta");
    for (auto file = package.dataFiles.cbegin(); file != package.dataFiles.cend(); ++file)
        writeFile(unpacked + "/data/" + file.key(), file.value());
    return {PackageName(package.name), packagePath, QDir(unpacked)};
}

QStringList StepTest::recordedFiles(const QString& name) const
{
    // With zero or several installed matches there is no single record to read.
    const std::vector<int> ids = registry.findPackageIds(name, registry::PackageFilter::Installed);
    if (ids.size() != 1)
        return {};
    const auto package = registry.loadInstalledPackage(ids.front());
    if (!package)
        return {};
    QStringList files;
    // A file with key InstallDirectory, subpath bin/l and isLink set gives "InstallDirectory/bin/l
    // (link)".
    for (const registry::InstalledFile& file : package->files)
        files << types::directoryKeyToString(file.rootDirectoryKey) + "/" + file.subpath +
                     (file.isLink ? " (link)" : "");
    return files;
}

int StepTest::actionRowCount(const QString& name) const
{
    // These are the tables summed per package. A table not listed here is not counted.
    static const QStringList tables = {
        "debug_message_actions", "mac_package_actions", "mac_service_actions", "run_executable_actions",
        "special_directory_actions", "win_desktop_shortcut_actions", "win_driver_actions",
        "win_registry_actions", "win_service_actions", "win_set_event_actions",
        "win_startmenu_shortcut_actions"};
    const std::vector<int> ids = registry.findPackageIds(name, registry::PackageFilter::Installed);
    if (ids.size() != 1)
        return 0;
    int count = 0;
    for (const QString& table : tables)
        count += db.scalar(QString("select count(*) from %1 where package_id = %2").arg(table).arg(ids.front()))
                     .value_or(0)
                     .toInt();
    return count;
}

} // namespace zentor::test

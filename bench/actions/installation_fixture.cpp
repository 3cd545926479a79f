/*
 * Builds the shared set-up for the benchmarks over a large installation, and prints their results.
 * buildInstallation writes each package's files straight into the installation folder and records
 * the package in a registry created in a scratch folder, then copies the finished registry file
 * next to the files. Callers take that scratch folder from scratchFolder. The actions callback
 * runs once per package, right after the package is recorded, because it needs the id that
 * recording returns. reportPerPackage turns a measured time into one line on the stream that out
 * returns.
 */
#include "installation_fixture.h"

#include "registry/package_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zentor::bench {

QTextStream& out()
{
    // One static stream serves every caller, so all lines go through the same buffer; the Qt::endl
    // used by callers flushes it.
    static QTextStream stream(stdout);
    return stream;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

std::unique_ptr<QTemporaryDir> scratchFolder()
{
    // The Xs are replaced by QTemporaryDir with a unique name, and the folder is deleted when the
    // returned pointer is destroyed.
    return std::make_unique<QTemporaryDir>(QFileInfo("/dev/shm").isDir()
                                               ? QStringLiteral("/dev/shm/zentor-bench-XXXXXX")
                                               : QDir::tempPath() + "/zentor-bench-XXXXXX");
}

bool buildInstallation(const QString& installDir, const QString& scratchDir, int packageCount,
                       const QStringList& files, const PackageActions& actions)
{
    const QString scratchRegistry = scratchDir + "/zentor.registry";
    {
        auto registry = registry::PackageRegistry::create(scratchRegistry, "win32-release-amd64");
        if (!registry)
            return false;
        testing::ActionRecorder recorder(*registry);
        for (int index = 0; index < packageCount; ++index) {
            const QString name = QStringLiteral("pkg-%1").arg(index);
            std::vector<registry::InstalledFile> installed;
            for (const QString& file : files) {
                installed.push_back({name + "/" + file, types::DirectoryKey::InstallDirectory, false});
                // For example, index 7 with "bin/tool" writes install/pkg-7/bin/tool, holding
                // "pkg-7".
                if (!writeFile(installDir + "/" + installed.back().subpath, name.toUtf8()))
                    return false;
            }
            const int id = recorder.installPackage(name, installed);
            // Any failure stops the build before the copy, so the installation then has no
            // registry.
            if (!actions(recorder, id, name, index))
                return false;
        }
    }
    // Its only connection has closed, which moved every commit from the
    // write-ahead log into the file: the file alone is the whole registry.
    return QFile::copy(scratchRegistry, installDir + "/zentor.registry");
}

bool reportPerPackage(const QString& title, std::optional<double> seconds, int packageCount)
{
    if (!seconds) {
        out() << title << ": failed" << Qt::endl;
        return false;
    }
    // For example, 3.00 s over 2,000 packages prints "3.00 s, 1.50 ms per package".
    out() << title << ": " << QString::number(*seconds, 'f', 2) << " s, "
          << QString::number(*seconds / packageCount * 1000, 'f', 2) << " ms per package" << Qt::endl;
    return true;
}

} // namespace zentor::bench

/*
 * Fixture for package operation tests. offer builds and signs a package, serves its bytes on the
 * loopback server and registers it in the registry as a repository package at the served URL.
 * operation() creates a PkgOperation bound to that registry and to the temp and install folders.
 * install, uninstall, upgrade and continuePostponed each run a fresh one through runOperation.
 * installed, lastHistory, progress and tempEntries read the resulting state back for assertions.
 * onCall hooks a one-shot action into the fake front end. The simulated system root is reset on
 * both construction and destruction.
 */
#include "pkg_operation_fixture.h"

#include "operation_run.h"
#include "packages/package_builder.h"
#include "packages/payload_builder.h"
#include "packages/rsa_keys.h"
#include "registry/package_registry.h"
#include "types/package_enums.h"
#include "types/repository_package.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace zentor::test {

namespace {

// The switches are read once per process: every test of this program runs
// with them. Scratch folders are no administrator's, and changing the
// package "needs-restart" asks for a restart of the machine. (The init tests
// set the same value, so that the order of the two settings does not count.)
[[maybe_unused]] const bool switchesForThisProcess = [] {
    qputenv("ZENTOR_RELAX_INSTALLDIR_CHECKS", "keep-rights,reuse-empty");
    qputenv("ZENTOR_REQUIRE_REBOOT_FOR", "other, needs-restart");
    return true;
}();

// A key of the run's own where a release key is embedded: packages then
// fail their check, and the tests say so.
QByteArray signingKey()
{
    // Static, so the choice is made and any key generated once per process.
    static const QByteArray key =
        developmentSigningKey().isEmpty() ? generateRsaKeyPair().privatePem : developmentSigningKey();
    return key;
}

QVector<PackageName> packageNames(const QStringList& names)
{
    QVector<PackageName> list;
    for (const QString& name : names)
        list.append(PackageName(name));
    return list;
}

QByteArray foreignKey()
{
    // Generated once per process and independent of the signing key, so packages signed with it
    // fail their signature check.
    static const QByteArray key = generateRsaKeyPair().privatePem;
    return key;
}

} // namespace

QByteArray shellScript(const QByteArray& body)
{
    // For example, body "echo hi" gives "#!/bin/sh\necho hi\n".
    return "#!/bin/sh\n" + body + "\n";
}

PkgOperationTest::PkgOperationTest()
{
    // Resetting here and in the destructor gives each test a fresh simulated root and leaves none
    // behind.
    winsim::resetSystemRoot();
}

PkgOperationTest::~PkgOperationTest()
{
    winsim::resetSystemRoot();
}

QString PkgOperationTest::servedPath(const QString& name, const QString& version)
{
    // The same path is used to serve the bytes and to build the registered URL, so the two always
    // agree.
    return QStringLiteral("/repo/") + PackageBuilder::fileName(name, version);
}

void PkgOperationTest::offer(const OfferedPackage& package)
{
    MetaPackage meta{.name = package.name, .version = package.version};
    // For example, depends {"lib"} gives the line "Depends: lib".
    if (!package.depends.isEmpty())
        meta.extraLines.append(QStringLiteral("Depends: ") + package.depends.join(QStringLiteral(", ")));
    PayloadBuilder payload;
    payload.metaPackage(meta);
    QMap<QString, QByteArray> files = package.dataFiles;
    // A package without files gets one, e.g. app 1.0.0 gets "InstallDirectory/app/1.0.0.txt"
    // holding "app", so every version leaves a distinct file.
    if (files.isEmpty())
        files.insert(QStringLiteral("InstallDirectory/%1/%2.txt").arg(package.name, package.version), package.name.toUtf8());
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        payload.dataFile(file.key(), file.value());
        // A mode of 0755 is set right after each added .sh file.
        if (file.key().endsWith(QStringLiteral(".sh")))
            payload.mode(0755);
    }
    if (!package.actionsJson.isEmpty())
        payload.actionsJson(package.actionsJson);
    const QByteArray bytes =
        PackageBuilder().payload(payload).signature(package.foreignSignature ? foreignKey() : signingKey()).build();
    server.serveBytes(servedPath(package.name, package.version), bytes);

    repocomm::RepositoryPackage offered;
    offered.name = package.name;
    offered.version = package.version;
    offered.architecture = QStringLiteral("any");
    for (const QString& dependency : package.depends)
        offered.dependencies.append(types::PackageDependency{.name = dependency});
    // The download size matches the built bytes, while the installed size is a fixed 100.
    offered.downloadSize = quint64(bytes.size());
    offered.installedSize = 100;
    offered.url = server.url(servedPath(package.name, package.version));
    // ASSERT in this void helper returns only from offer, so the calling test continues after a
    // failed registration.
    ASSERT_TRUE(registry.registerRepositoryPackages({offered}).has_value()) << package.name.toStdString();
}

std::unique_ptr<op::PkgOperation> PkgOperationTest::operation() const
{
    auto operation = std::make_unique<op::PkgOperation>(io);
    // operation() is const but the operation needs a mutable registry, hence the cast.
    operation->setRegistry(const_cast<registry::PackageRegistry*>(&registry));
    operation->setTempDir(tempPath());
    operation->setInstallDir(installPath());
    return operation;
}

std::optional<bool> PkgOperationTest::run(op::PkgOperation& operation)
{
    // An empty result means no finished signal came within the wait.
    return zentor::testing::runOperation(operation);
}

std::optional<bool> PkgOperationTest::install(const QStringList& names)
{
    auto install = operation();
    install->setInstallNames(packageNames(names));
    return run(*install);
}

std::optional<bool> PkgOperationTest::uninstall(const QStringList& names)
{
    auto uninstall = operation();
    uninstall->setRemoveNames(packageNames(names));
    return run(*uninstall);
}

std::optional<bool> PkgOperationTest::upgrade()
{
    auto upgrade = operation();
    upgrade->setUpgrade(true);
    return run(*upgrade);
}

std::optional<bool> PkgOperationTest::continuePostponed()
{
    auto continued = operation();
    continued->setContinuePostponed(true);
    return run(*continued);
}

QStringList PkgOperationTest::installed() const
{
    QStringList packages;
    for (const int id : registry.allPackageIds()) {
        const std::optional<registry::InstalledPackage> package = registry.loadInstalledPackage(id);
        // Ids with no loaded installed package are skipped; each entry reads "name version
        // reason", e.g. "lib 1.0.0 DependencyInstallation".
        if (package)
            packages.append(QStringList{package->properties.name, package->properties.version,
                                        types::installEventSourceToString(package->installedReason)}
                                .join(QLatin1Char(' ')));
    }
    packages.sort();
    return packages;
}

op::HistoryRecord PkgOperationTest::lastHistory() const
{
    // One row ordered by id descending gives the newest record; an empty table yields a default
    // record.
    const std::vector<op::HistoryRecord> records = registry.pkgOperationHistoryTable().select(
        dovrel4::repo::GenericSpecification{}, 1,
        dovrel4::repo::OrderBy{op::historyRecordIdColumn, dovrel4::repo::SortOrder::Descending});
    return records.empty() ? op::HistoryRecord{} : records.front();
}

QList<int> PkgOperationTest::progress() const
{
    QList<int> values;
    // Each call's first argument is taken as the percentage.
    for (const QStringList& arguments : io->argumentsOf(QStringLiteral("printProgress")))
        values.append(arguments.front().toInt());
    return values;
}

QStringList PkgOperationTest::tempEntries() const
{
    QStringList entries;
    // Recursive and including hidden entries, so nested leftovers are listed as paths relative to
    // the temp folder.
    QDirIterator it(tempPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(tempPath()).relativeFilePath(it.next()));
    // The lock file is expected to stay, so only its entry is dropped.
    entries.removeOne("zentor.lock");
    entries.sort();
    return entries;
}

QString PkgOperationTest::installPath(const QString& relative) const
{
    // An empty relative path gives the scratch folder itself.
    return relative.isEmpty() ? scratch.directory() : scratch.directory() + QLatin1Char('/') + relative;
}

QString PkgOperationTest::tempPath() const
{
    return temp.path();
}

void PkgOperationTest::onCall(const QString& operation, const QStringList& arguments, std::function<void()> action)
{
    io->setCallObserver([operation, arguments, action = std::move(action), done = false](
                            const FakeInputOutput::Call& call) mutable {
        // done makes the action fire only on the first matching call; empty arguments match any
        // arguments of that operation.
        if (done || call.operation != operation || (!arguments.isEmpty() && call.arguments != arguments))
            return;
        done = true;
        action();
    });
}

} // namespace zentor::test

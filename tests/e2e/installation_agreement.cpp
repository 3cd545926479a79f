/*
 * Checks an installation directory against what a test recorded: published packages, files the
 * user owns, and folders left for later. disagreements() first walks the registry. It checks each
 * package's files, links, action rows and dependencies, and collects the registered subpaths. It
 * then walks the disk for entries that nothing accounts for and for user files that changed. Each
 * finding is one readable string, so an empty list means agreement.
 */
#include "installation_agreement.h"

#include "platform/symbolic_link.h"
#include "registry/package_registry.h"
#include "scratch_database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace zentor::support {

namespace {

// Published file and link maps key entries by this prefix plus the subpath, so registry subpaths
// get the prefix before lookup.
const QString rootKey = QStringLiteral("InstallDirectory/");

const QStringList actionTables{"mac_service_actions",          "mac_package_actions",
                               "win_driver_actions",           "win_registry_actions",
                               "win_service_actions",          "win_startmenu_shortcut_actions",
                               "win_desktop_shortcut_actions", "win_set_event_actions",
                               "special_directory_actions",    "run_executable_actions",
                               "debug_message_actions"};

// A file that cannot be opened reads as empty, so it matches only an empty expected content.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sums the package's rows over every action table, for comparison with its published action count.
int actionRows(const testing::ScratchDatabase& db, int packageId)
{
    int rows = 0;
    for (const QString& table : actionTables)
        rows += db.scalar(QStringLiteral("select count(*) from %1 where package_id = %2").arg(table).arg(packageId))
                    ->toInt();
    return rows;
}

// For "tmp", both "tmp" and "tmp/a" match but "tmpfile" does not.
bool isOrIsBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// The key "name version" is the one registryDisagreements builds; publishing the same pair again
// replaces the entry.
void InstallationAgreement::published(const PublishedPackage& package)
{
    packages.insert(package.name + QLatin1Char(' ') + package.version, package);
}

void InstallationAgreement::usersOwn(const QString& relativePath, const QByteArray& content)
{
    ownFiles.insert(relativePath, content);
}

void InstallationAgreement::leftForLater(const QString& relativeFolder)
{
    laterFolders.append(relativeFolder);
}

// Sorted so the result does not depend on package id order.
QStringList InstallationAgreement::registered() const
{
    QStringList names;
    auto registry = registry::PackageRegistry::open(installDir + "/zentor.registry");
    if (!registry)
        return {"(no registry)"};
    for (const int id : registry->allPackageIds()) {
        if (const auto package = registry->loadInstalledPackage(id))
            names << package->properties.name + QLatin1Char(' ') + package->properties.version;
    }
    names.sort();
    return names;
}

QStringList InstallationAgreement::disagreements() const
{
    QSet<QString> registeredFiles;
    // Kept as its own statement because this pass fills registeredFiles, which the disk pass
    // reads; inside one expression the two calls could run in either order.
    const QStringList inTheRegistry = registryDisagreements(registeredFiles);
    return inTheRegistry + diskDisagreements(registeredFiles);
}

QStringList InstallationAgreement::registryDisagreements(QSet<QString>& registeredFiles) const
{
    auto registry = registry::PackageRegistry::open(installDir + "/zentor.registry");
    if (!registry)
        return {"the registry does not open"};
    const testing::ScratchDatabase db = testing::ScratchDatabase::attach(installDir + "/zentor.registry");
    QStringList found;
    QSet<QString> names;
    std::vector<registry::InstalledPackage> installed;
    for (const int id : registry->allPackageIds()) {
        std::optional<registry::InstalledPackage> package = registry->loadInstalledPackage(id);
        if (!package)
            continue;
        names.insert(package->properties.name);
        const QString key = package->properties.name + QLatin1Char(' ') + package->properties.version;
        // For an unpublished key this is a default package with no files, links or actions, so
        // only existence is checked and zero action rows are expected.
        const PublishedPackage published = packages.value(key);
        if (!packages.contains(key))
            found << "registered, never published: " + key;
        for (const registry::InstalledFile& file : package->files) {
            registeredFiles.insert(file.subpath);
            const QString path = installDir + QLatin1Char('/') + file.subpath;
            const QString name = rootKey + file.subpath;
            // The symlink test comes first because exists() follows links and would call a
            // dangling link missing; targets and bytes are compared only for entries the published
            // package lists.
            if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
                found << key + ": missing " + file.subpath;
            else if (file.isLink && published.symlinks.contains(name) &&
                     platform::readSymbolicLink(path) != published.symlinks.value(name))
                found << key + ": link of another version " + file.subpath;
            else if (!file.isLink && published.files.contains(name) && contentOf(path) != published.files.value(name))
                found << key + ": bytes of another version " + file.subpath;
        }
        // Empty or non-array JSON counts as zero; three published actions need exactly three rows.
        const int actions = QJsonDocument::fromJson(published.actionsJson).array().size();
        if (actionRows(db, id) != actions)
            found << key + QStringLiteral(": %1 action rows, %2 actions").arg(actionRows(db, id)).arg(actions);
        installed.push_back(std::move(*package));
    }
    // Runs after the loop so names holds every registered package; only names are compared, not
    // versions.
    for (const registry::InstalledPackage& package : installed) {
        for (const types::PackageDependency& dependency : package.properties.dependencies) {
            if (!names.contains(dependency.name))
                found << package.properties.name + " without its dependency " + dependency.name;
        }
    }
    // The journal table may be absent, so sqlite_master is checked before counting.
    if (db.scalar("select count(*) from sqlite_master where name = 'installation_journal'")->toInt() > 0 &&
        db.count("installation_journal") > 0)
        found << QStringLiteral("%1 journal entries").arg(db.count("installation_journal"));
    if (const int open = db.scalar("select count(*) from pkg_operation_history where ended is null")->toInt())
        found << QStringLiteral("%1 history rows left open").arg(open);
    return found;
}

QStringList InstallationAgreement::diskDisagreements(const QSet<QString>& registeredFiles) const
{
    QStringList found;
    const QDir root(installDir);
    QDirIterator entries(installDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = root.relativeFilePath(entries.next());
        const QFileInfo info = entries.fileInfo();
        // Skips scratch space, the registry and its same-prefix companions, the lock files, and
        // real directories; a symlinked directory still must be accounted for.
        if (isOrIsBelow(path, "tmp") || path.startsWith("zentor.registry") || path == "zentor.lock"
            || path == "zentor.guard.lock" || (info.isDir() && !info.isSymLink()))
            continue;
        if (registeredFiles.contains(path) || ownFiles.contains(path))
            continue;
        if (std::any_of(laterFolders.cbegin(), laterFolders.cend(),
                        [&path](const QString& folder) { return isOrIsBelow(path, folder); }))
            continue;
        found << "unregistered " + path;
    }
    // A deleted user file fails unless its recorded content was empty.
    for (auto own = ownFiles.cbegin(); own != ownFiles.cend(); ++own) {
        if (contentOf(installDir + QLatin1Char('/') + own.key()) != own.value())
            found << "the user's own file changed: " + own.key();
    }
    return found;
}

} // namespace zentor::support

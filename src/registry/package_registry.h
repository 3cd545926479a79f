#pragma once

#include "registry/action_row_columns.h"
#include "registry/installed_package.h"
#include "registry/journal_entry.h"
#include "registry/left_file_entry.h"
#include "registry/package_filter.h"
#include "registry/package_record_writer.h"
#include "registry/package_snapshot.h"
#include "registry/package_stream.h"
#include "registry/refused_package_file.h"
#include "registry/registry_error.h"
#include "registry/registry_tables.h"
#include "registry/working_file_entry.h"
#include "sql/db_connection.h"
#include "sql/repository.h"
#include "sql/transaction_guard.h"
#include "types/package_enums.h"
#include "types/package_properties.h"
#include "types/repository_package.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace dovrel4::util {
class ReadableCopyKeeper;
}

namespace zentor::registry {

// Snapshots of listed packages look the packages' rows up through the
// indexes, at most this many; a longer list reads every package of the type,
// which answers for the listed ones as well (at 30,000 of a million packages
// the look-ups take a tenth of the time of the whole read).
inline constexpr std::size_t maxListedPackages = 30000;

// Empty when the properties may be registered: a name and a version are needed.
std::optional<err::Error> validatePackage(const types::PackageProperties& properties);

// Whether the candidate version ranks above the best one: semantic-version
// precedence, as every other "newer" in the program (a pre-release ranks
// below its release, beta above alpha). Repository texts need not be
// semantic versions ("1.11"); between such a text and another version the
// leading numbers decide.
bool isNewerVersion(const QString& candidate, const QString& best);

// The open registry database "zentor.registry": a shared connection and the
// registry's architecture string. Copies share the connection, which closes
// with the last copy. Use it only on the thread that opened it.
//
// Only the registry's owner may open its file and the files SQLite keeps
// beside it (another user who could would lock bytes of them and hold up
// every write); everyone may read its readable copy beside it,
// "zentor.registry.readable", which a run that changed the registry makes
// anew at its end (publishReadableCopy).
class PackageRegistry {
public:
    // Opens an existing registry: pragmas, version and architecture checks,
    // then the migration of an older schema behind a backup copy. An opening
    // that may write makes the registry's files private to their owner
    // first. A process that may not open the file (another user) opens its
    // readable copy instead, for reading only and without taking any lock:
    // every write through it fails.
    static std::expected<PackageRegistry, err::Error> open(const QString& path);
    // Where create builds the registry of the path before it takes its place.
    static QString unfinishedPath(const QString& path);
    // Replaces any file at the path with a new registry at the current schema
    // version, private to its owner, then opens it. The new registry is built
    // at unfinishedPath first; what a creation cut short left there goes
    // first. Its readable copy is due: the caller makes it
    // (publishReadableCopy), and tells a failure.
    static std::expected<PackageRegistry, err::Error> create(const QString& path,
                                                             const QString& architecture);
    // The same where no registry stands at the path: one that stands there,
    // or comes there before the new one takes its place, stays as it is with
    // its journal or log, and the answer is FileSystemError "A registry
    // exists already. Path: <path>".
    static std::expected<PackageRegistry, err::Error> createNew(const QString& path,
                                                                const QString& architecture);

    QString architecture() const;

    // Whether this run has changed the registry since it was opened, or
    // since its readable copy was last made.
    bool isChangedByThisRun() const;
    // Whether this is the readable copy of a registry that its owner's run
    // has changed since the copy was made (a run under way, or one cut
    // short): what it says may be out of date.
    bool isOutdatedCopy() const;
    // Whether the registry file that this object opened no longer stands at
    // its path: another run replaced it (reset-registry) or took it away
    // since. What this object writes then reaches no later run.
    bool isReplaced() const;
    // Makes the registry's readable copy anew when this run changed the
    // registry, or found the copy missing or outdated. Once, at the end of a
    // run: the copy costs a read of the whole registry. A registry opened
    // from its copy makes none, nor one that another run replaced. The copy shows no login of a URL that the
    // registry keeps (loginsHiddenInCopy). Why, when a copy was due and could
    // not be made: the caller tells it.
    std::optional<QString> publishReadableCopy() const;

    // A transaction on the registry connection, rolled back unless committed.
    // Transactions do not nest: while it is active, work only through table
    // repositories, not through the operations below that begin their own
    // (they fail instead of committing it half-way).
    dovrel4::util::TransactionGuard beginTransaction() const;

    // The table of an action kind's rows, named by its description.
    template <types::ActionRow Row>
    dovrel4::repo::Repository<Row> actionsTable() const
    {
        return {connection, QString::fromLatin1(types::ActionKind<types::ActionRecordOf<Row>>::names.table)};
    }

    dovrel4::repo::Repository<op::HistoryRecord> pkgOperationHistoryTable() const;
    dovrel4::repo::Repository<op::PostponedOperationRecord> postponedPkgOperationsTable() const;
    dovrel4::repo::Repository<op::PostponedInstallRecord> postponedPkgToInstallTable() const;
    dovrel4::repo::Repository<op::PostponedUninstallRecord> postponedPkgToUninstallTable() const;
    dovrel4::repo::Repository<RepositoryPushRow> repositoryPushTable() const;
    dovrel4::repo::Repository<RepositoryPushPriorityRow> repositoryPushPriorityTable() const;
    dovrel4::repo::Repository<SettingRow> settingsTable() const;
    dovrel4::repo::Repository<RegistryMetaRow> registryMetaTable() const;

    // Package records. A package is a "packages" row with its dependencies,
    // titles and descriptions; its type is "installed" or "repository".
    // Writes the record inside the caller's transaction and returns its id.
    std::expected<int, err::Error> registerPackage(const types::PackageProperties& properties,
                                                   const QString& type);
    // The properties, or nothing when the record is missing or inconsistent.
    std::optional<types::PackageProperties> loadPackage(int packageId) const;

    // Installed packages: the record, its installation info and its files, in
    // one transaction; nothing stays written when any row fails.
    std::expected<int, err::Error> registerInstalledPackage(const InstalledPackage& package);
    // The same inside the caller's open transaction, so that a package change
    // can be one transaction with what goes with it.
    std::expected<int, err::Error> registerInstalledPackage(const InstalledPackage& package,
                                                            const dovrel4::util::TransactionGuard& transaction);
    std::optional<InstalledPackage> loadInstalledPackage(int packageId) const;
    // Removes the package with every row that refers to it. An unknown id is
    // not an error; a failed statement or commit is.
    std::optional<err::Error> deletePackage(int packageId);
    // The same inside the caller's open transaction.
    std::optional<err::Error> deletePackage(int packageId, const dovrel4::util::TransactionGuard& transaction);
    std::vector<int> findInstalledPackageIdsByReason(types::InstallEventSource reason) const;
    // Records a new reason for an installed package (the user chose a package
    // that came in for another reason) inside the caller's open transaction,
    // so that it goes with the run that made the choice; an id without an
    // installation record is an error.
    std::optional<err::Error> setInstalledReason(int packageId, types::InstallEventSource reason,
                                                 const dovrel4::util::TransactionGuard& transaction);

    // The installation journal: what the package changes under way are about
    // to do to the files, each entry on disk before its step starts. Entries
    // in the order written; a registry without the table has none.
    std::expected<std::vector<JournalEntry>, err::Error> journalEntries() const;
    // The new entry's id; the first entry makes the table. Committed on its
    // own (on disk when this returns; a commit that fails gives SQLite's
    // words, "database or disk is full"), or inside the caller's transaction.
    std::expected<int, err::Error> addJournalEntry(const JournalEntry& entry);
    std::expected<int, err::Error> addJournalEntry(const JournalEntry& entry,
                                                   const dovrel4::util::TransactionGuard& transaction);
    // Inside the caller's open transaction, or in one of its own.
    std::optional<err::Error> deleteJournalEntries(const std::vector<int>& entryIds,
                                                   const dovrel4::util::TransactionGuard& transaction);
    std::optional<err::Error> deleteJournalEntries(const std::vector<int>& entryIds);

    // The files and folders that runs of the installation wrote down before
    // they made them in their temporary folders, and that are not forgotten
    // yet, in the order written; a registry without the table has none.
    std::expected<std::vector<WorkingFileEntry>, err::Error> workingFiles() const;
    // Writes the entries in one transaction of its own, the first of them
    // making the table: on disk when this returns, or none of them written.
    std::optional<err::Error> addWorkingFiles(const std::vector<WorkingFileEntry>& entries);
    // Forgets the entries in one transaction of its own.
    std::optional<err::Error> deleteWorkingFiles(const std::vector<int>& entryIds);

    // The files and links that uninstalls could not take out and left in
    // place, in the order written; a registry without the table has none.
    std::expected<std::vector<LeftFileEntry>, err::Error> leftFiles() const;
    // Records them inside the caller's open transaction (the unregistration
    // of the package that left them), each in place of an earlier entry of
    // its place; the first makes the table.
    std::optional<err::Error> addLeftFiles(const std::vector<LeftFileEntry>& entries,
                                           const dovrel4::util::TransactionGuard& transaction);
    // Forgets the entries of the places that a package now holds, inside the
    // caller's open transaction (its registration).
    std::optional<err::Error> forgetLeftFiles(const std::vector<InstalledFile>& files,
                                              const dovrel4::util::TransactionGuard& transaction);

    // The offered package files that runs fetched and refused, in the order
    // written; a registry without the table has none.
    std::expected<std::vector<RefusedPackageFile>, err::Error> refusedPackageFiles() const;
    // Records one in a transaction of its own, in place of any earlier one
    // of the same name; the first makes the table.
    std::optional<err::Error> recordRefusedPackageFile(const RefusedPackageFile& entry);
    // Forgets those of the name, in a transaction of its own.
    std::optional<err::Error> forgetRefusedPackageFiles(const QString& name);

    // Packages the repositories offer: all of the list, or none of it.
    std::expected<std::vector<int>, err::Error> registerRepositoryPackages(
        const std::vector<repocomm::RepositoryPackage>& packages);
    // The same inside the caller's open transaction, which the caller commits
    // or rolls back; so that replacing the list can be one transaction.
    std::expected<std::vector<int>, err::Error> registerRepositoryPackages(
        const std::vector<repocomm::RepositoryPackage>& packages,
        const dovrel4::util::TransactionGuard& transaction);
    // Writes offered packages one at a time inside the caller's open
    // transaction (writeOffered), for a list too long to hold at once.
    PackageRecordWriter packageWriter(const dovrel4::util::TransactionGuard& transaction) const;
    std::optional<repocomm::RepositoryPackage> loadRepositoryPackage(int packageId) const;
    // Removes every offered package, in a number of statements that does not
    // grow with the list; installed packages stay.
    std::optional<err::Error> deleteStaleRepositoryPackages();
    // The same inside the caller's open transaction.
    std::optional<err::Error> deleteStaleRepositoryPackages(const dovrel4::util::TransactionGuard& transaction);

    // The packages of the type, read at once for a command that looks at
    // many: a fixed number of queries however many packages there are, where
    // the loads below take a few queries per package.
    PackageSnapshot snapshot(PackageFilter filter, PackageSnapshot::Contents contents) const;
    // The same for the packages of the type among the ids, or of the names.
    // A list longer than maxListedPackages makes these read all packages of
    // the type, which answer for the packages asked for all the same.
    PackageSnapshot snapshotOf(const std::vector<int>& packageIds, PackageFilter filter,
                               PackageSnapshot::Contents contents) const;
    PackageSnapshot snapshotNamed(const QStringList& names, PackageFilter filter,
                                  PackageSnapshot::Contents contents) const;
    // The same for every package with an installation record, whatever its type.
    PackageSnapshot snapshotOfInstalled(PackageSnapshot::Contents contents) const;
    // The packages of the type one at a time, for a command that goes through
    // more packages than it may hold at once. The ids of a type other than
    // Any are listed by the database for its reads: a type of few packages
    // (Installed) suits it.
    PackageStream stream(PackageFilter filter) const;
    // The same for the packages of the type among a few ids.
    PackageStream streamOf(const std::vector<int>& packageIds, PackageFilter filter) const;

    // Queries give package ids in the order the database returns them.
    std::vector<int> findPackageIds(const QString& name, PackageFilter filter) const;
    // The id with the highest version (isNewerVersion; the first of equal
    // versions wins).
    std::optional<int> findNewestPackageId(const QString& name, PackageFilter filter) const;
    // Packages of any type that list a dependency of that name, once per
    // listing; the error of a read that did not run to its end.
    std::expected<std::vector<int>, err::Error> findDependentPackageIds(const QString& dependencyName) const;
    // Packages of the type whose name, or one of whose localized titles or
    // descriptions, the expression matches anywhere, ids ascending; the error
    // of a read that did not run to its end. More than atMost packages are
    // not looked for: atMost + 1 of them (not the first ones by id) tell that
    // there are more.
    std::expected<std::vector<int>, err::Error> searchPackageIds(const QRegularExpression& expression,
                                                                 PackageFilter filter, std::size_t atMost) const;
    // The installed packages that list the file: its root's key and its path below the root.
    std::vector<int> findFileOwnerIds(types::DirectoryKey rootDirectoryKey, const QString& subpath) const;
    std::vector<int> allPackageIds() const;
    // Whether a package of the type is registered; unlike the lookups above it
    // tells a lookup that could not be made (the driver's error) from none.
    std::expected<bool, err::Error> hasPackages(PackageFilter filter) const;

private:
    enum class Placing { Replacing, NeverReplacing };
    static std::expected<PackageRegistry, err::Error> create(const QString& path, const QString& architecture,
                                                             Placing placing);

    PackageRegistry(dovrel4::util::DbConnection connection, QString architecture,
                    std::shared_ptr<dovrel4::util::ReadableCopyKeeper> readableCopy, bool outdatedCopy);
    // The packages of the type whose column holds one of the values.
    PackageSnapshot snapshotListed(const QString& column, const QVariantList& values, PackageFilter filter,
                                   PackageSnapshot::Contents contents) const;
    // The loads above: a snapshot of the one package.
    PackageSnapshot packageSnapshot(int packageId, PackageSnapshot::Contents contents) const;
    // Deletes the refused files of the name inside the open transaction.
    std::optional<err::Error> deleteRefusedPackageFiles(const QString& name);
    // Forgets the entries of the places (root key text, subpath).
    std::optional<err::Error> forgetLeftFilesAt(const QSet<QPair<QString, QString>>& places,
                                                const dovrel4::util::TransactionGuard& transaction);

    dovrel4::util::DbConnection connection;
    QString architectureString;
    // Null for a registry opened from its copy.
    std::shared_ptr<dovrel4::util::ReadableCopyKeeper> readableCopy;
    bool outdatedCopy = false;
};

} // namespace zentor::registry

#pragma once

#include "registry/package_registry.h"
#include "step/change_record.h"
#include "step/file_mover.h"
#include "step/installation_journal.h"
#include "step/moved_aside_places.h"
#include "step/operation_step.h"
#include "step/place_roots.h"
#include "types/action.h"
#include "types/names.h"
#include "types/payload_contents.h"
#include "verify/planned_package.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <expected>
#include <optional>
#include <vector>

namespace zentor::step {

// Puts unpacked packages into place, one per event-loop turn, on the thread
// that drives it: moves the files of each payload's data/ tree below the
// directory its first folder names, creates the links of meta/symlinks,
// registers the package with its files and records its actions. The first
// package that fails is undone at once and reported; nothing more happens
// until abort, which undoes every package the step installed, also after the
// step has finished.
//
// What a package's files are about to go through is in the installation
// journal before the first of them moves; its registration, its action rows,
// the unregistration of the version it replaces and the end of its journal
// entries are one transaction, after the folders it changed are on disk.
class InstallStep : public OperationStep {
    Q_OBJECT
public:
    using PlannedPackage = pkgverify::PlannedPackage;

    struct InstallRequest {
        PackageName packageName{};
        // The downloaded package file: container and payload.
        QString packageFilePath{};
        // Where the payload was extracted; holds data/ and meta/.
        QDir unpackedDir{};
        // The package file must hold the planned name, version and
        // architecture. Unknown only for a postponed run stored before the
        // plan was kept: then the name alone is compared.
        std::optional<PlannedPackage> planned{};
    };

    // Travels in queued signals as a number; not a Qt enumeration.
    enum Error : int {
        // The package could not be put in place; it was undone.
        InstallFailed = 2,
    };

    // Installing runs on the calling thread.
    InstallStep(const QString& installDir, registry::PackageRegistry* registry);
    // Ends the process while the step is working: a failed package must be
    // aborted first. Never undoes anything.
    ~InstallStep() override;

    // The journal the run's other steps share; without one the step keeps
    // its own. Not owned; set before install.
    void setJournal(InstallationJournal* journal);
    // The run goes on to the install actions of the packages it installs,
    // with these filters: each package's commit records them in the journal
    // as still to run. None by default. Set before install.
    void setInstallActionsToFollow(const PendingInstallActions& actions) { actionsToFollow = actions; }
    // The links of the version that the package replaces, still in place
    // and as they stand: a link of the package at the path of one of them
    // takes its place in one step, so that the path always leads to one
    // version or the other; the others go with the package's change. Undoing
    // the package puts them all back. Set before install.
    void replaceLinks(const QString& package, const QVector<LinkRecord>& links) { linksToReplace[package] = links; }
    // The program that the run starts through the package's links once it
    // is installed (a self-upgrade's new program, which repeats the
    // command): it must be able to take over (step/new_program_check), judged
    // once the package's files are in place and before its links are made.
    // One that cannot fails the package, which is undone: the links it
    // would have replaced never change. Set before install.
    void requireProgram(const QString& package, const QString& program) { programsToStart[package] = program; }

    // Installs the requests in order; the first inside this call. The reason
    // recorded for a package is RepositoryPush when pushedNames holds its
    // name, else ManualInstallation when requestedNames does, else
    // DependencyInstallation. Refused while working or once aborted.
    void install(const QVector<InstallRequest>& requests, const QStringList& requestedNames,
                 const QStringList& pushedNames);
    // Drops what is pending and undoes every installed package: the files
    // newest package first, then the registry entries, all in one commit
    // (left to the uninstall step's when the journal expects it to put
    // removed packages back); ends with rolledBack (queued, or at once when
    // nothing was installed).
    void abort() override;
    bool isWorking() const override;

    // Why the package last reported with error failed, for the user, without
    // a full stop: the file or link that is in the way or could not be put
    // in place, the package file that cannot be read, the journal or the
    // registry that could not be written (with the registry's words), ...
    QString failureReason() const { return lastFailure; }

signals:
    // Once per installed package, before the next one starts.
    void installed(zentor::PackageName name);
    // The package was undone; nothing more happens until abort.
    void error(zentor::PackageName name, zentor::step::InstallStep::Error);
    // Once, after the last package, when none failed.
    void finished();
    // At the end of abort.
    void rolledBack();

private slots:
    void onWorkerFinished();
    void processNextPending();

private:
    struct SymlinkEntry {
        QString directoryKey{};
        // The link path after "data/" and the key.
        QString subpath{};
        QString absolutePath{};
    };

    struct DataFileEntry {
        QString directoryKey{};
        // Below data/<key>/, with "/" separators.
        QString subpath{};
        // At the destination, in bytes.
        qint64 size = 0;
    };

    struct DataDirectory {
        // The name of a folder directly below data/.
        QString directoryKey{};
        // Relative to that folder.
        QVector<QString> files{};
    };

    // Something that stands where the package puts a file or link.
    struct Conflict {
        QString directoryKey{};
        QString subpath{};
        QString absolutePath{};
    };

    struct DataFilesResult {
        bool ok = false;
        std::vector<DataFileEntry> files{};
        FileMover mover{};
        std::optional<Conflict> conflict{};
        // Why not ok, for the user.
        QString failure{};
    };

    struct SymlinksResult {
        bool ok = false;
        QVector<SymlinkEntry> links{};
        // Why not ok, for the user.
        QString failure{};
    };

    // What undoing one installed package needs.
    struct InstalledRecord {
        FileMover mover{};
        QString packageName{};
        // As the journal had it, with the folders made for the package.
        ChangeRecord change{};
        int packageId = 0;
        // The package replaced a version whose files the uninstall step keeps:
        // undoing it ends when that step has put them back.
        bool replacedVersion = false;
        // Of the journal entry that undoing it writes.
        std::optional<int> undoEntry{};
    };

    // A link of meta/symlinks with the place it goes.
    struct PlannedLink {
        SymlinkEntry entry{};
        // As meta/symlinks holds them.
        QString linkPath{};
        QString target{};
    };

    // Where a payload's files and links land, checked before anything moves.
    struct PackageLayout {
        // The root of each key that the data files or links name.
        QHash<QString, QDir> roots{};
        // In meta/symlinks' order.
        QVector<PlannedLink> links{};
        // The links of the replaced version that the package's take the
        // place of or remove.
        QVector<LinkRecord> replacedLinks{};
        // By key, where its data files move in from: the unpacked tree, or,
        // where that lies on another file system than the key's root, the
        // folder on the root's that they were brought over to (bringOver).
        QHash<QString, QString> sources{};
        // By key, where the files that the package replaces there wait, on
        // the root's file system, until the run is over.
        QHash<QString, QString> replacedAside{};
    };

    void installPackage(const InstallRequest& request);
    // Registers the package, records its actions and unregisters the version
    // it replaces (the registration's id, if any), ending its journal
    // entries, in one transaction; its id, or why not.
    std::expected<int, QString> commitPackage(const QString& name, const registry::InstalledPackage& record,
                                              const std::vector<types::Action>& actions, std::optional<int> replaced);
    // What the journal gets before anything of the package moves, the
    // folders it will make among it.
    static ChangeRecord plannedChange(const QVector<DataDirectory>& listing, const PackageLayout& layout);
    // The text failureReason gives for something in the way.
    QString conflictReason(const Conflict& conflict) const;
    // The record of the uninstall that left the file in the way, if it is
    // the file that stayed then.
    std::optional<registry::LeftFileEntry> leftByUninstall(const Conflict& conflict) const;
    // The text failureReason gives for a package file that cannot be read.
    static QString unreadablePackage(const InstallRequest& request, const QString& why);
    void failPackage(const QString& name, const QString& reason);
    // Refuses, before anything is moved, a payload whose files or links
    // could land anywhere but below a known root, as their paths read.
    std::optional<PackageLayout> checkPackageLayout(const InstallRequest& request,
                                                    const QVector<DataDirectory>& listing,
                                                    const QMap<QString, QString>& symlinks) const;
    // Why a file or link of the package would be placed through a link that
    // stands on its way in the installation (LinksOnTheWay), naming the link
    // and its package, if so.
    std::optional<QString> placedThroughALink(const QVector<DataDirectory>& listing,
                                              const PackageLayout& layout) const;
    // The installed package that the file or link of the key's root at
    // subpath belongs to, if any.
    std::optional<QString> installedOwner(const QString& directoryKey, const QString& subpath) const;
    // Whether every file and link lands inside its root and outside zentor's
    // own places once the links already on disk are followed.
    bool landsInside(const QVector<DataDirectory>& listing, const PackageLayout& layout) const;
    std::optional<QVector<DataDirectory>> collectDataListing(const InstallRequest& request) const;
    // Whether the unpacked folder is there and holds the package file's data
    // files, no fewer and no others: a run continued after a restart finds
    // what an earlier run unpacked, if anything.
    static bool matchesPayload(const InstallRequest& request, const QVector<DataDirectory>& listing,
                               const PayloadContents& payload);
    // Sets where the data files of each key move in from and where what
    // they replace goes aside, both on the file system of the key's root:
    // a file that lies on another is brought over first (copied across and
    // then taken from the unpacked tree), before the journal names it. A
    // kill then finds every file that moved in by its identity, and every
    // file that is to move back on the file system it goes back to. Why
    // not, when a file could not be brought over.
    std::optional<QString> bringOver(const InstallRequest& request, const QVector<DataDirectory>& listing,
                                     PackageLayout& layout);
    static DataFilesResult installDataFiles(const QVector<DataDirectory>& listing, const PackageLayout& layout);
    // Why the package's files cannot be put in place for want of space, if
    // so: only the files that cross to another file system are copied, and
    // need room there; a move within one is a rename.
    static std::optional<QString> lackOfRoom(const InstallRequest& request, const QVector<DataDirectory>& listing,
                                             const PackageLayout& layout);
    // The folders below the roots that putting the package in place would
    // make, deepest first; they are removed again when it is undone.
    static QStringList foldersToCreate(const QVector<DataDirectory>& listing, const PackageLayout& layout);
    static QStringList deepestFirst(QStringList folders);
    // Where undoing the step reaches the links and folders it made.
    PlaceRoots placeRoots() const;
    // Makes the package's links, each in place of the replaced version's
    // link at its path, if any, and then removes the replaced version's
    // others.
    static SymlinksResult createSymlinks(const PackageLayout& layout);
    // Where the path will lead once the package's links are made: through
    // the one of them at its start, if any (a relative target taken from the
    // link's folder); as it stands otherwise.
    static QString throughNewLinks(const QString& path, const PackageLayout& layout);
    // Why the program required of the package cannot take over, if one is.
    std::optional<QString> programFailure(const QString& name, const PackageLayout& layout) const;
    // The first planned link whose place is taken by anything but a link of
    // the version the package replaces.
    static std::optional<Conflict> occupiedLinkPlace(const PackageLayout& layout);
    registry::InstalledPackage installedPackageRecord(const QString& name, const PayloadContents& payload,
                                                      const std::vector<DataFileEntry>& files,
                                                      const QVector<SymlinkEntry>& links) const;
    types::InstallEventSource installReason(const QString& name) const;
    // Every action in list order; false at the first one not stored.
    bool recordActions(int packageId, const std::vector<types::Action>& actions) const;
    void finishPackage(const QString& name, std::optional<Error> failure);
    void rollback();
    // Takes the installed package's files and links away again, its undoing
    // in the journal first; false when not all of them went.
    bool takeBack(InstalledRecord& record);
    // Unregisters every package, all taken back, in the commit of the run's
    // undoing.
    void unregisterTakenBack();
    void deferUnregistration(const InstalledRecord& record);
    // Puts back every package's files, some of which could not be taken
    // back: all of them stay installed.
    void keepInstalled(const std::vector<bool>& takenBack);

    bool working = false;
    bool aborted = false;
    QString installDir;
    QStringList requestedNames;
    QStringList pushedNames;
    QVector<InstallRequest> pending;
    // One per package installed by this step, in installation order.
    std::vector<InstalledRecord> installedRecords;
    registry::PackageRegistry* registry;
    StepJournal journal{registry, installDir};
    MovedAsidePlaces movedAside;
    std::optional<PendingInstallActions> actionsToFollow;
    // By package.
    QHash<QString, QVector<LinkRecord>> linksToReplace;
    QHash<QString, QString> programsToStart;
    QString lastFailure;
};

} // namespace zentor::step

Q_DECLARE_METATYPE(zentor::step::InstallStep::Error)

#pragma once

#include "types/names.h"
#include "types/repository_package.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVector>

#include <optional>

namespace zentor::step {

using PackageNames = QVector<PackageName>;

// The install half of a plan. Every list holds a name at most once and has no
// defined order; a name can stand in more than one list.
struct InstallCalculation {
    // Requested names that are installed.
    PackageNames alreadyInstalled;
    // Dependencies that are installed, and every dependency of a requested
    // name that is itself installed.
    PackageNames alreadyInstalledDeps;
    // Requested names, known and not installed, with an unknown dependency.
    PackageNames cannotWithUnknownDeps;
    // Dependencies that must be installed with the requested names.
    PackageNames needInstallDeps;
    // Requested names, known and not installed, whose dependencies are known.
    PackageNames canInstall;
    PackageNames unknownDeps;
    // Requested names that nobody knows.
    PackageNames unknownPackages;
    qint64 downloadSize = 0;
    qint64 installSize = 0;
    qint64 installedSize = 0;
};

// The removal half of a plan.
struct RemovalCalculation {
    // Requested names that are known but not installed.
    PackageNames notInstalled;
    // Installed packages, not requested, that depend on a requested installed
    // package directly or through other installed packages.
    PackageNames needRemoveDependent;
    // Requested names that are installed.
    PackageNames canRemove;
    // Requested names that nobody knows.
    PackageNames unknownRemovals;
};

// What an upgrade of the installed packages (plus the names asked for) takes.
struct UpgradeCalculation {
    // Installed packages with a newer offered version.
    PackageNames toRemove;
    // The same packages, then the packages to be newly installed.
    PackageNames toInstall;
    // Names no repository offers, and the offered packages that need them.
    PackageNames cannotInstall;
    // Names no repository offers that were not asked for.
    PackageNames unknownDeps;
};

// The offered entry a package to install was planned from: where its file
// is downloaded from, the size announced for it, and what the file must
// hold besides the name.
struct PlannedDownload {
    QUrl url{};
    QString version{};
    QString architecture{};
    // None where the entry announces no size.
    std::optional<quint64> downloadSize{};

    bool operator==(const PlannedDownload&) const = default;
};

// The offered package as a plan names it.
PlannedDownload plannedDownloadOf(const repocomm::RepositoryPackage& offered);

// The plan of a dependency calculation: the members of InstallCalculation,
// then those of RemovalCalculation. With upgrade, cannotWithUnknownDeps holds
// the names that cannot be upgraded or installed, canInstall the packages to
// install, installSize the net change of the installed size (installedSize
// stays 0), and canRemove the installed versions to remove.
// A new plan has empty lists and zero sizes. It travels in queued signals.
struct CalculationResult : InstallCalculation, RemovalCalculation {
    // Of each package to install (canInstall, needInstallDeps): the offered
    // entry the plan was made from.
    QHash<PackageName, PlannedDownload> plannedDownloads;
};

// The names separated by ", "; a null text for no names. Messages that list
// packages share it.
QString joinPackageNames(const PackageNames& names);

} // namespace zentor::step

Q_DECLARE_METATYPE(zentor::step::InstallCalculation)
Q_DECLARE_METATYPE(zentor::step::CalculationResult)

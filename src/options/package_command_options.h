#pragma once

#include "types/locked_files_action.h"
#include "types/names.h"

#include <QStringList>
#include <QUrl>
#include <QVector>

// Option records of the commands that name or change packages.
namespace zentor::options {

// "run-actions"
struct ActionsOptions {
    enum class Subcommand { Install = 0, Uninstall = 1 };

    Subcommand subcommand = Subcommand::Install;
    QVector<PackageName> packages;
    bool allPackages = false;
    QStringList runOnlyActions;
    QStringList skipActions;

    bool operator==(const ActionsOptions&) const = default;
};

// "install"
struct InstallOptions {
    QVector<PackageName> packageNames;
    QVector<QUrl> packageUrls;
    // The URLs as typed, their logins hidden: what messages show of them,
    // since the URL read from a text may be a repaired one.
    QStringList packageUrlTexts;
    bool skipAllActions = false;
    bool noSignatureCheck = false;
    bool upgrade = false;
    QStringList runOnlyActions;
    QStringList skipActions;
    LockedFilesAction lockedFilesAction = LockedFilesAction::Ask;
    // Program and arguments; empty when no restart command was given.
    QStringList restartUiCommand;

    bool operator==(const InstallOptions&) const = default;
};

// "uninstall"
struct UninstallOptions {
    QVector<PackageName> packageNames;
    bool skipAllActions = false;
    QStringList runOnlyActions;
    QStringList skipActions;
    QStringList restartUiCommand;
    bool cleanupInstallDir = false;
    LockedFilesAction lockedFilesAction = LockedFilesAction::Ask;

    bool operator==(const UninstallOptions&) const = default;
};

// "calculate"
struct CalculateOptions {
    enum class Subcommand { Install = 0, InstallUpgrade = 1, Uninstall = 2, Upgrade = 3 };

    Subcommand subcommand = Subcommand::Install;
    // Always empty for Upgrade.
    QVector<PackageName> packages;
    bool withEmpty = false;

    bool operator==(const CalculateOptions&) const = default;
};

// "download"
struct DownloadOptions {
    QVector<QUrl> packageUrls;
    QVector<PackageName> packageNames;

    bool operator==(const DownloadOptions&) const = default;
};

// "upgrade"
struct UpgradeOptions {
    bool skipAllActions = false;
    bool noSignatureCheck = false;
    QStringList runOnlyActions;
    QStringList skipActions;
    QStringList restartUiCommand;
    LockedFilesAction lockedFilesAction = LockedFilesAction::Ask;

    bool operator==(const UpgradeOptions&) const = default;
};

} // namespace zentor::options

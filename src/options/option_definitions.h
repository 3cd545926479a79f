#pragma once

#include <QCommandLineOption>

// Every option of the command line, defined once for the whole program. The
// root parser and each command's sub-parser add the ones they accept.
namespace zentor::options {

// Options of the root parser.
extern const QCommandLineOption configOverrideOption;
extern const QCommandLineOption formatOption;
extern const QCommandLineOption installDirOption;
extern const QCommandLineOption tempDirOption;

// Options of the commands.
extern const QCommandLineOption globalOption;
extern const QCommandLineOption unsetOption;
extern const QCommandLineOption runOnlyActionsOption;
extern const QCommandLineOption skipActionsOption;
extern const QCommandLineOption allPackagesOption;
extern const QCommandLineOption skipAllActionsOption;
extern const QCommandLineOption noSignatureCheckOption;
extern const QCommandLineOption upgradeOption;
extern const QCommandLineOption lockedFilesActionOption;
extern const QCommandLineOption restartUiOption;
extern const QCommandLineOption cleanupInstallDirOption;
extern const QCommandLineOption withEmptyOption;
extern const QCommandLineOption lastOption;
extern const QCommandLineOption archOption;
extern const QCommandLineOption installedOption;
extern const QCommandLineOption filesOption;

} // namespace zentor::options

/*
 * Defines the program's shared QCommandLineOption objects, one per option. The root parser and
 * each sub-parser add the ones they accept. They later query the parsed line with these same
 * objects, so the names given here are what isSet, value and values look up. An option defined
 * with a value name takes a value; one without is a switch.
 */
#include "options/option_definitions.h"

namespace zentor::options {

// Given as "-c key=value" and repeatable. The root reads every value, splits it at the first "=",
// and refuses a value with no "=" or with an empty key.
const QCommandLineOption configOverrideOption(
    QStringLiteral("c"), QStringLiteral("Supply or override a configuration option."),
    QStringLiteral("key=value"));
// The empty default marks the option as not given. In that case the root picks ANSI output when
// standard output is a terminal and plain text otherwise; any other word than the three is
// refused.
const QCommandLineOption formatOption(
    QStringLiteral("format"),
    QStringLiteral("Output format, either \"json\" for programmatic run, \"plain\" for plain-text "
                   "human-readable or \"ansi\" for fancy output."),
    QStringLiteral("format"), QString());
// The first name is also matched as "--installdir=<value>" when checking that the value survived
// decoding. If unset, the current directory is used; otherwise the path is made absolute and
// cleaned.
const QCommandLineOption installDirOption(
    QStringLiteral("installdir"),
    QStringLiteral("Installation directory path. Current directory used if not set."),
    QStringLiteral("path"));
// If unset, this is the installation directory's reserved temporary folder. If given, it is made
// absolute and refused when it overlaps the installation.
const QCommandLineOption tempDirOption(
    QStringLiteral("tempdir"),
    QStringLiteral("Temporary directory path. A subdirectory of installation directory is used if not set."),
    QStringLiteral("path"));

const QCommandLineOption globalOption(
    QStringLiteral("global"), QStringLiteral("Write to global storage rather than to registry."));
const QCommandLineOption unsetOption(QStringLiteral("unset"), QStringLiteral("Delete value."));
// The value is one comma-separated list of action names; "act-spec" is only the placeholder shown
// in help.
const QCommandLineOption runOnlyActionsOption(
    QStringLiteral("run-only-actions"),
    QStringLiteral("Apply command only to specified actions. Accepts comma-separated package action names."),
    QStringLiteral("act-spec"));
const QCommandLineOption skipActionsOption(
    QStringLiteral("skip-actions"),
    QStringLiteral("Actions to skip. Accepts a comma-separated package action names."),
    QStringLiteral("act-spec"));
const QCommandLineOption allPackagesOption(
    QStringLiteral("all-packages"), QStringLiteral("Run actions of all installed packages."));
const QCommandLineOption skipAllActionsOption(
    QStringLiteral("skip-all-actions"), QStringLiteral("Skip all actions."));
const QCommandLineOption noSignatureCheckOption(
    QStringLiteral("no-signature-check"), QStringLiteral("Don't verify installed package signature."));
const QCommandLineOption upgradeOption(
    QStringLiteral("upgrade"),
    QStringLiteral("Upgrade existing packages together with installation of new ones."));
const QCommandLineOption lockedFilesActionOption(
    QStringLiteral("locked-files-action"), QStringLiteral("Locking processes action."),
    QStringLiteral("action"));
// The value is a command line; the option records keep it as program and arguments, left empty
// when not given.
const QCommandLineOption restartUiOption(
    QStringLiteral("restart-ui"),
    QStringLiteral("Command to execute after the file manipulation step is done."),
    QStringLiteral("command"));
const QCommandLineOption cleanupInstallDirOption(
    QStringLiteral("cleanup-installdir"),
    QStringLiteral("Remove install directory if it contains only unnecessary files (registry, temporary "
                   "files, etc.)"));
const QCommandLineOption withEmptyOption(
    QStringLiteral("with-empty"), QStringLiteral("Output empty calculation result fields."));
const QCommandLineOption lastOption(QStringLiteral("last"), QStringLiteral("Show last record only."));
// Read by "init" and "reset-registry", where an empty value means the program's own architecture.
const QCommandLineOption archOption(
    QStringLiteral("arch"), QStringLiteral("Override installation architecture string."),
    QStringLiteral("arch"));
const QCommandLineOption installedOption(
    QStringLiteral("installed"), QStringLiteral("Search only through installed packages."));
const QCommandLineOption filesOption(
    QStringLiteral("files"), QStringLiteral("Output a list of files for the package."));

} // namespace zentor::options

#pragma once

#include <QStringList>

// Environment variables that relax or adjust the program's behaviour. Each
// switch is read the first time it is asked for and stays fixed for the rest
// of the process; the first read is safe from any thread.
namespace zentor::env {

// "reuse-empty" in ZENTOR_RELAX_INSTALLDIR_CHECKS: an existing empty
// directory may serve as installation directory, and init may fall back to
// the current directory.
bool reuseEmptyInstallDir();

// "keep-rights" in ZENTOR_RELAX_INSTALLDIR_CHECKS: the installation
// directory's access rights are neither verified nor restricted.
bool keepInstallDirRights();

// ZENTOR_NO_SIGNATURE_CHECK holds anything but blanks or "0".
bool signatureCheckDisabled();

// ZENTOR_REQUIRE_REBOOT_FOR: names of packages whose installation or removal
// needs a restart of the machine.
QStringList rebootRequiredPackages();

// The readings behind the switches; they read the variable on every call.

// The trimmed value is exactly "all", or one of its comma-separated parts
// (not trimmed) is exactly the word.
bool listVariableContains(const char* variable, const QString& word);

// The trimmed value is neither empty nor "0".
bool flagVariableSet(const char* variable);

// The comma-separated parts, each trimmed, empty ones dropped, in order.
QStringList listVariable(const char* variable);

} // namespace zentor::env

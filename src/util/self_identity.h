#pragma once

#include <QString>
#include <QVersionNumber>

// The program's own identity: the package it ships in and its version.
namespace zentor::util {

// "zentor": the package operations recognise the package manager's own
// package by this name.
const QString& selfPackageName();

// "0.80.0"
const QString& selfVersion();
const QVersionNumber& selfVersionNumber();

// Sets the application and organisation names and the version. The platform
// forms the per-user and machine-wide data locations (and so the default
// system root) from them, so every program of the suite sets them before
// anything looks for a directory.
void setApplicationIdentity();

} // namespace zentor::util

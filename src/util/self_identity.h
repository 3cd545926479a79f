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

} // namespace zentor::util

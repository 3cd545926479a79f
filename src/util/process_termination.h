#pragma once

#include "util/process_info.h"

#include <QLoggingCategory>
#include <QString>

namespace zentor::util {

// Results of a process search.
constexpr int processNotHandled = 0;    // none found, none could be opened, or the path differed
constexpr int processEnded = 1;         // closed gracefully or terminated
constexpr int processTerminateFailed = 2;

// Finds the first process whose executable has the path's file name and whose
// image path is the path, asks it to close and terminates it when it does not.
int terminateProcessByPath(const QString& executablePath, const QLoggingCategory& category);

// The same for the process of the record: its name and process id must match.
int terminateProcess(const ProcessInfo& process, const QLoggingCategory& category);

// The executable name matches the searched name, or the searched name followed
// by ".exe"; case-sensitive.
bool processNameMatches(const QString& executableName, const QString& searchedName);

} // namespace zentor::util

#pragma once

#include "action_recorder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

// What the benchmarks over a large installation share.
namespace zentor::bench {

// The benchmark's report, on standard output.
QTextStream& out();

// Writes the file, making its folder first; false when it cannot.
bool writeFile(const QString& path, const QByteArray& content);

// A folder where writing costs next to nothing (memory when the system has
// /dev/shm), for building a registry before it is copied into place: the
// benchmarks time the commands, not their set-up.
std::unique_ptr<QTemporaryDir> scratchFolder();

// What a package of the installation records besides its files: called with
// the recorder, the package's registry id, its name ("pkg-<index>") and index;
// false when it fails.
using PackageActions = std::function<bool(testing::ActionRecorder&, int, const QString&, int)>;

// An installation of that many installed packages in installDir, each with
// the files (paths below a folder of the package's name, holding its name)
// and the actions. The registry is written in the scratch folder, where
// syncing costs nothing, then copied into the installation.
bool buildInstallation(const QString& installDir, const QString& scratchDir, int packageCount,
                       const QStringList& files, const PackageActions& actions);

// Prints "<title>: <seconds> s, <milliseconds> ms per package", or that the
// command failed when there is no time; whether there was one.
bool reportPerPackage(const QString& title, std::optional<double> seconds, int packageCount);

} // namespace zentor::bench

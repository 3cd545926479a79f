#pragma once

#include <QString>

namespace zentor::bench {

// What a Debian user runs for the same payload: a gzip-compressed .deb and
// dpkg installing it below a scratch root, with dpkg's default, durable
// writes (every file synced before it is renamed into place).

// Builds the package <name> 1.0.0 that installs the files of `tree` below
// /opt/<name>; `tree` is moved into the staging folder, which is left behind.
void buildDebianPackage(const QString& name, const QString& tree, qint64 payloadBytes, const QString& stagingFolder,
                        const QString& debPath);

// A root that dpkg installs into as into "/": an empty folder with dpkg's
// administrative directory and an empty status database.
void prepareDpkgRoot(const QString& root);

// The bash command line running dpkg on the root with the arguments
// ("-i <file>", "-r large"): as any user, without chroot for scripts.
QString dpkgCommand(const QString& root, const QString& arguments);

} // namespace zentor::bench

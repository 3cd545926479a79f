/*
 * Builds a gzip-compressed .deb from a file tree, and prepares a scratch root and a command line
 * for running dpkg on it as a user who is not root. buildDebianPackage moves the tree to
 * opt/<name> in the staging folder, writes DEBIAN/control beside it, and passes the folder to
 * dpkg-deb. prepareDpkgRoot must run before any command from dpkgCommand, because dpkg needs the
 * admin folders, the empty status and available files, and var/log for the log path that
 * dpkgCommand gives it. Setup failures abort through qFatal.
 */
#include "debian_package.h"

#include "measured_child.h"

#include <QDir>
#include <QFile>

namespace zentor::bench {

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as a failure. Empty content writes 0 bytes and passes, which is how
    // prepareDpkgRoot gets its empty status and available files.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

void buildDebianPackage(const QString& name, const QString& tree, qint64 payloadBytes, const QString& stagingFolder,
                        const QString& debPath)
{
    const QDir staging(stagingFolder);
    if (!staging.mkpath(QStringLiteral("DEBIAN")) || !staging.mkpath(QStringLiteral("opt"))
        || !QDir().rename(tree, staging.filePath(QStringLiteral("opt/") + name)))
        qFatal("cannot stage the Debian package in %s", qPrintable(stagingFolder));
    // Installed-Size is in KiB, rounded up: 1025 bytes gives (1025 + 1023) / 1024 = 2. The
    // Description's second line starts with a space, which marks it as a continuation line.
    writeFile(staging.filePath(QStringLiteral("DEBIAN/control")),
              "Package: " + name.toUtf8() + "\nVersion: 1.0.0\nArchitecture: all\n"
              "Maintainer: Bench Mark <bench@example.com>\n"
              "Installed-Size: " + QByteArray::number((payloadBytes + 1023) / 1024) + "\n"
              "Description: " + name.toUtf8() + "\n The payload of a zentor benchmark package.\n");
    ::bench::secondsOf(QStringLiteral("dpkg-deb --root-owner-group -Zgzip --build %1 %2 >/dev/null")
                           .arg(::bench::quoted(stagingFolder), ::bench::quoted(debPath)));
}

void prepareDpkgRoot(const QString& root)
{
    // Wiping the root first means each round starts from an empty database, so -i is always a
    // fresh install and never an upgrade.
    QDir(root).removeRecursively();
    const QDir admin(root + QStringLiteral("/var/lib/dpkg"));
    for (const QString& folder : {QStringLiteral("info"), QStringLiteral("updates"), QStringLiteral("triggers"),
                                  QStringLiteral("alternatives")}) {
        if (!admin.mkpath(folder))
            qFatal("cannot make the dpkg root %s", qPrintable(root));
    }
    writeFile(admin.filePath(QStringLiteral("status")), {});
    writeFile(admin.filePath(QStringLiteral("available")), {});
    if (!QDir(root).mkpath(QStringLiteral("var/log")))
        qFatal("cannot make the dpkg root %s", qPrintable(root));
}

// The log goes inside the root, into the var/log folder that prepareDpkgRoot makes. `arguments` is
// inserted unquoted, so callers must quote any paths in it.
QString dpkgCommand(const QString& root, const QString& arguments)
{
    // dpkg looks for ldconfig and start-stop-daemon on the path, which for a
    // user who is not root lacks the sbin folders.
    return QStringLiteral("PATH=\"$PATH:/usr/sbin:/sbin\" dpkg --root=%1 --force-not-root --force-script-chrootless "
                          "--log=%2 %3 >/dev/null")
        .arg(::bench::quoted(root), ::bench::quoted(root + QStringLiteral("/var/log/dpkg.log")), arguments);
}

} // namespace zentor::bench

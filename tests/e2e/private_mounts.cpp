/*
 * Builds a wrapper that starts a run under unshare in a mount namespace of its own. withoutProc
 * and readOnly each append one shell command, and readOnly also appends a folder as a positional
 * argument. options joins those commands with " && " into one sh -c script, which finally shifts
 * those folders away and execs what follows the "--". unavailable probes once whether such a
 * namespace can be made here.
 */
#include "private_mounts.h"

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace zentor::support {

namespace {

QString unshareProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("unshare"));
}

// The command that mounts an empty file system over /proc.
const QString hideProc = QStringLiteral("mount -t tmpfs zentor-no-proc /proc");

} // namespace

QString PrivateMounts::unavailable()
{
    // The lambda runs only on the first call; every later call returns the same reason without
    // probing again.
    static const QString reason = [] {
        if (::geteuid() != 0 || unshareProgram().isEmpty())
            return QStringLiteral("a mount namespace takes root and unshare");
        QProcess probe;
        probe.start(unshareProgram(), {QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                       QStringLiteral("-c"), hideProc});
        // A probe that takes more than 30 s, crashes or exits non-zero counts as unavailable, and
        // the shell's standard error becomes the reason.
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("no mount namespace can be made here: %1")
                .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        return QString();
    }();
    return reason;
}

PrivateMounts& PrivateMounts::withoutProc()
{
    commands << hideProc;
    return *this;
}

PrivateMounts& PrivateMounts::readOnly(const QString& folder)
{
    paths << folder;
    // A folder is referred to by its position rather than written into the script, so one with
    // spaces or quotes still reaches mount as a single word. The first folder becomes "$1", the
    // second "$2", since "$0" is "private-mounts".
    const QString argument = QStringLiteral("\"$%1\"").arg(paths.size());
    commands << QStringLiteral("mount --bind %1 %1 && mount -o remount,bind,ro %1").arg(argument);
    return *this;
}

RunOptions PrivateMounts::options(RunOptions options) const
{
    // The paths come first and go before the program starts: sh -c 'script'
    // name path... -- program arguments.
    const QString script = (commands + QStringList{QStringLiteral("shift %1").arg(paths.size() + 1),
                                                   QStringLiteral("exec \"$@\"")})
                               .join(QStringLiteral(" && "));
    // With two folders the shell sees private-mounts, path1, path2, "--", then the program. "shift
    // 3" drops path1, path2 and "--", so "$@" is just the program and its arguments.
    options.wrapper = QStringList{unshareProgram(), QStringLiteral("--mount"), QStringLiteral("--"),
                                  QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                  QStringLiteral("private-mounts")}
                      + paths + QStringList{QStringLiteral("--")};
    return options;
}

} // namespace zentor::support
